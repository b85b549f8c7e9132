#pragma once
// The signal that ends both serial threads: an eventfd that stays readable once raised.

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // False when the eventfd could not be created.
    bool Valid() const { return fd_ >= 0; }
    void Raise();
    // Tests the signal without waiting.
    bool Raised() const;
    // For poll: readable once raised.
    int Fd() const { return fd_; }

private:
    int fd_;
};
