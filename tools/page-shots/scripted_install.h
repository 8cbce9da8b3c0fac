// An install worker that reports what it is told: the statuses handed to it reach the window
// as a real worker's do, from its own thread, and a final one ends it with that result.
#pragma once

#include <memory>

#include "install/install_job.h"

namespace talvoren {

class ScriptedInstall {
public:
    ScriptedInstall();
    // The worker: it waits for statuses until a final one, or until it is cancelled.
    InstallJob::Work Work() const;
    // Hands the worker its next status.
    void Report(int status);
    // Hands it a failure to end with: what the download and the install saw, then the status.
    void Fail(int status, const DownloadFailure& download, const InstallFailureDetail& detail = {});

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};

}  // namespace talvoren
