#pragma once
// The guidance displays of the broadcast soak: plain non-blocking sockets on
// 127.0.0.1 that connect one at a time (so the server's connect event tells
// which one it took), vanish at random with an orderly close or a reset, and
// are replaced; and the check of what each of them reads against what the
// counted runs sent it.
#include <QByteArray>

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

// What the displays read over the whole soak. A message is required of a
// display that was accepted before its cycle began and still there at the
// send; displays accepted during the cycle get it too, but are counted apart.
struct DisplayTally {
    long delivered = 0;       // required messages read whole
    long lost = 0;            // required messages never read
    long deliveredJoined = 0; // the same for displays that joined during the cycle
    long lostJoined = 0;
    long garbled = 0;         // displays that read other bytes than the messages sent, in order
    long connects = 0;
    long closes = 0;
    long resets = 0;
    long droppedByServer = 0; // displays the server closed
};

class SoakDisplays {
public:
    SoakDisplays(uint16_t port, int target);
    ~SoakDisplays();
    SoakDisplays(const SoakDisplays&) = delete;
    SoakDisplays& operator=(const SoakDisplays&) = delete;

    // Connects one more display when fewer than the target are there and
    // none waits to be accepted.
    void TopUp();
    // The server took the display that waited, during cycle `cycle`.
    void Accepted(int cycle);
    // The run that ends cycle `cycle` sent `message` to every connection.
    void Sent(const QByteArray& message, int cycle);
    // A random display that has read all it was sent goes away.
    void VanishOne(std::mt19937& random);
    // Reads what has come, waiting at most timeoutMs for it.
    void Poll(int timeoutMs);

    // Some display has not read all it was sent yet.
    bool Unread() const;
    // Displays the server has accepted and that are still there.
    int Live() const;
    // The tally, with what is still unread counted as lost.
    DisplayTally Final() const;

private:
    struct Expected {
        QByteArray message;
        bool required;
    };
    struct Display {
        int fd;
        int acceptedIn = -1; // the cycle it was accepted in; -1 while it waits
        std::deque<Expected> unread;
        qsizetype partial = 0; // bytes of unread.front() read so far
    };

    // Checks the bytes against what the display was sent; false when they differ.
    bool Read(Display& display, const char* bytes, qsizetype count);
    void Remove(size_t index);

    uint16_t port_;
    int target_;
    std::vector<Display> displays_;
    DisplayTally tally_;
};
