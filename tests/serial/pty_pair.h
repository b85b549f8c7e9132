#pragma once
// A real pseudo-terminal pair: TComm opens the far end by its name, the test
// plays the device on the master side.

#include <QByteArray>

#include <string>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& Name() const { return name_; }
    int Master() const { return master_; }
    int Slave() const { return slave_; }

    // Writes every byte to the master side (as the device sending).
    void Write(const QByteArray& bytes);
    // Reads from the master side until `count` bytes have come or `timeout_ms`
    // passed without any byte.
    QByteArray Read(qsizetype count, int timeout_ms = 5000);
    // The device goes away: the far end sees a hang-up.
    void CloseMaster();

private:
    int master_ = -1;
    int slave_ = -1; // kept open so that the pair lives between opens of the far end
    std::string name_;
};

// Bytes 0..255 repeated, `count` long.
QByteArray Pattern(qsizetype count);
