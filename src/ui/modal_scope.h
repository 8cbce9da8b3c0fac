// The window's modal guard as the faces see it: while a modal interaction runs on the
// user-interface thread, nothing else may start a game, an install or another modal.
#pragma once

namespace talvoren {

class ModalOwner {
public:
    virtual bool ModalBusy() const = 0;
    virtual void EnterModal() = 0;
    // Ends the outermost modal interaction; a close asked for meanwhile is carried out then.
    virtual void LeaveModal() = 0;

protected:
    ~ModalOwner() = default;
};

// Holds the guard for one scope; nested scopes leave it to the outermost.
class ModalScope {
public:
    explicit ModalScope(ModalOwner& owner) : owner_(owner), outermost_(!owner.ModalBusy()) {
        owner_.EnterModal();
    }
    ~ModalScope() {
        if (outermost_) owner_.LeaveModal();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    ModalOwner& owner_;
    bool outermost_;
};

}  // namespace talvoren
