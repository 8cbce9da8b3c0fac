#include "library/download_progress.h"

#include <algorithm>
#include <cmath>

#include "library/library_texts.h"

namespace talvoren {

void SpeedMeter::DropFront() noexcept {
    std::move(samples_.begin() + 1, samples_.begin() + count_, samples_.begin());
    --count_;
}

void SpeedMeter::Add(std::uint64_t bytesDone, std::int64_t nowMs) noexcept {
    if (count_ > 0) {
        Sample& newest = samples_[count_ - 1];
        if (nowMs < newest.ms || bytesDone < newest.bytes) {
            count_ = 0;
        } else if (nowMs == newest.ms) {
            newest.bytes = bytesDone;
            return;
        }
    }
    if (count_ >= 2 && samples_[count_ - 1].ms - samples_[count_ - 2].ms < spacingMs) {
        samples_[count_ - 1] = {bytesDone, nowMs};
    } else {
        if (count_ == capacity) DropFront();
        samples_[count_++] = {bytesDone, nowMs};
    }
    // One sample at or before the window's start stays, so the rate spans the whole window
    // and a caller that adds seldom still gets one.
    while (count_ >= 2 && nowMs - samples_[1].ms >= windowMs) DropFront();
}

double SpeedMeter::BytesPerSecond() const noexcept {
    if (count_ < 2) return 0;
    const Sample& oldest = samples_[0];
    const Sample& newest = samples_[count_ - 1];
    const std::int64_t elapsed = newest.ms - oldest.ms;
    if (elapsed <= 0) return 0;
    return static_cast<double>(newest.bytes - oldest.bytes) * 1000.0 /
           static_cast<double>(elapsed);
}

bool SpeedMeter::Steady() const noexcept {
    return count_ >= 2 && samples_[count_ - 1].ms - samples_[0].ms >= steadyMs &&
           BytesPerSecond() > 0;
}

namespace {

constexpr wchar_t separator[] = L"  ·  ";
constexpr wchar_t noBreak = L'\u00A0';
constexpr int gigabyteDecimals = 1;

// SizeText joins number and unit with a plain space.
std::wstring Unbroken(std::wstring text) {
    std::replace(text.begin(), text.end(), L' ', noBreak);
    return text;
}

std::wstring AmountText(std::uint64_t done, std::optional<std::uint64_t> total) {
    if (!total) return Unbroken(SizeText(done, gigabyteDecimals, SizeRounding::Nearest));
    const std::wstring totalText = SizeText(*total, gigabyteDecimals, SizeRounding::Nearest);
    std::wstring doneText;
    if (done == 0) {
        // "0 GB de 6,7 GB": SizeText's "0 MB" would mix units for no reason.
        doneText = L"0" + totalText.substr(totalText.rfind(L' '));
    } else {
        // Down while bytes are missing, so the line never reads complete before it is.
        doneText = SizeText(done, gigabyteDecimals,
                            done < *total ? SizeRounding::Down : SizeRounding::Nearest);
    }
    return Unbroken(doneText) + L" de " + Unbroken(totalText);
}

std::wstring SpeedText(double bytesPerSecond) {
    // Far above any real link; keeps the rounding below in range.
    bytesPerSecond = std::min(bytesPerSecond, 1e15);
    const long long kilobytes = std::llround(bytesPerSecond / 1e3);
    if (kilobytes < 1000) {
        // A slow trickle still reads as moving.
        return std::to_wstring(std::max(kilobytes, 1LL)) + noBreak + L"KB/s";
    }
    const long long tenths = std::llround(bytesPerSecond / 1e5);
    return std::to_wstring(tenths / 10) + L',' + std::to_wstring(tenths % 10) + noBreak +
           L"MB/s";
}

std::optional<std::wstring> TimeLeftText(std::uint64_t bytesLeft, double bytesPerSecond) {
    // Beyond three digits of hours the line would outgrow its room, and the pace says more.
    constexpr double longestMinutes = 999 * 60;
    const double seconds = static_cast<double>(bytesLeft) / bytesPerSecond;
    if (seconds < 60) return std::wstring(L"quedan menos de 1\u00A0min");
    const double minutesUp = std::ceil(seconds / 60);
    if (!(minutesUp <= longestMinutes)) return std::nullopt;
    const auto minutes = static_cast<int>(minutesUp);
    if (minutes < 60) return L"quedan " + std::to_wstring(minutes) + noBreak + L"min";
    std::wstring text = L"quedan " + std::to_wstring(minutes / 60) + noBreak + L"h";
    if (minutes % 60 != 0) {
        text += noBreak + std::to_wstring(minutes % 60) + noBreak + L"min";
    }
    return text;
}

}  // namespace

std::wstring DownloadProgressText(std::uint64_t done, std::optional<std::uint64_t> total,
                                  double bytesPerSecond, bool steady) {
    std::wstring text = AmountText(done, total);
    if (!(std::isfinite(bytesPerSecond) && bytesPerSecond > 0)) return text;
    text += separator + SpeedText(bytesPerSecond);
    if (steady && total && done < *total) {
        if (const auto left = TimeLeftText(*total - done, bytesPerSecond)) {
            text += separator + *left;
        }
    }
    return text;
}

}  // namespace talvoren
