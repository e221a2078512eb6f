#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "can_msg.h"
#include "wait_until.h"

namespace korvex::sim::test {

// A fresh folder for the COM links of one test, so tests never see each other's ports.
class TempPortDir {
public:
    TempPortDir() {
        char name[] = "/tmp/korvex-sim-test-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
        setenv("KORVEX_PORT_DIR", path_.c_str(), 1);
    }
    ~TempPortDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempPortDir(const TempPortDir&) = delete;
    TempPortDir& operator=(const TempPortDir&) = delete;

    const std::string& path() const { return path_; }
    std::string Link(int port) const { return path_ + "/COM" + std::to_string(port); }
    bool Empty() const { return std::filesystem::is_empty(path_); }

private:
    std::string path_;
};

using korvex::test::WaitUntil;

inline CAN_msg BusFrame(uint32_t id, bool extended, std::vector<uint8_t> data = {},
                        bool remote = false, uint8_t remoteLength = 0) {
    CAN_msg frame{};
    frame.ID = id;
    frame.Fmt = extended ? 1 : 0;
    frame.Typ = remote ? 1 : 0;
    frame.Len = remote ? remoteLength : static_cast<uint8_t>(data.size());
    for (size_t i = 0; i < data.size() && i < 8; ++i) frame.Data[i] = data[i];
    return frame;
}

inline bool SameRecord(const CAN_msg& a, const CAN_msg& b) {
    return a.ID == b.ID && a.Len == b.Len && a.Cmd == b.Cmd && a.Fmt == b.Fmt && a.Typ == b.Typ &&
           std::equal(a.Data, a.Data + 8, b.Data);
}

inline std::vector<uint8_t> U32Bytes(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline std::vector<uint8_t> FilterBytes(uint32_t idWord, uint32_t maskWord) {
    std::vector<uint8_t> bytes = U32Bytes(idWord);
    const std::vector<uint8_t> mask = U32Bytes(maskWord);
    bytes.insert(bytes.end(), mask.begin(), mask.end());
    return bytes;
}

// Debian's python3-can is installed for the system interpreter, not for one a PATH may prefer.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// Whether python-can imports there: the tests that run it as a peer skip when not.
inline bool HavePythonCan() {
    return std::system((std::string(kSystemPython) + " -c 'import can' >/dev/null 2>&1").c_str()) ==
           0;
}

// Local time to microseconds since the epoch, as the text capture formats write it.
inline int64_t LocalUs(int year, int month, int day, int hour, int minute, int second,
                       int micro = 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local)) * 1000000 + micro;
}

}  // namespace korvex::sim::test
