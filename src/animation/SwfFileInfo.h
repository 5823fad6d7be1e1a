#pragma once
// Reads the frame rectangle, frame rate and frame count from the front of a movie file
// without playing it.
#include <QString>
#include <cstdint>
#include <stdexcept>

struct TSwfHeader {
    char Signature[3] = {0, 0, 0};
    uint8_t Version = 0;
    uint32_t FileLength = 0;
    int32_t Xmin = 0;
    int32_t Xmax = 0;
    int32_t Ymin = 0;
    int32_t Ymax = 0;
    uint8_t FrameRate[2] = {0, 0}; // whole frames per second, then the fraction in 256ths
    uint32_t FrameCount = 0;
};

// Raised when the movie file cannot be opened or read, or its compressed body does not
// inflate. The message names the file and the cause.
class ESwfFileError : public std::runtime_error {
public:
    explicit ESwfFileError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Count bits (0..32) starting at bit BitPos of Buffer, bit 0 being the top bit of byte 0;
// the first bit read becomes the most significant bit of the result. No sign extension.
uint32_t GetBits(const uint8_t* Buffer, int32_t BitPos, int Count);

// True when the header was decoded into Header. False for a missing or too short file and
// for a signature other than "FWS" or "CWS" (version 6 or later); Header keeps the file's
// first 8 bytes in that last case. Raises ESwfFileError as described above.
bool ReadSwfHeader(const QString& FileName, TSwfHeader& Header);
