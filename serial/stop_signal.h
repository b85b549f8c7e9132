#pragma once
// The signal that ends both serial threads: an eventfd that stays readable once raised.

#include <optional>

#include "base/unique_fd.h"

class StopSignal {
public:
    // A signal not raised yet; nothing when the eventfd could not be created.
    static std::optional<StopSignal> Make();

    void Raise();
    // Tests the signal without waiting.
    bool Raised() const;
    // For poll: readable once raised.
    int Fd() const { return fd_.Get(); }

private:
    explicit StopSignal(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};
