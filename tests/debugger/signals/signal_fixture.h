#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "can_msg.h"
#include "codec.h"
#include "database.h"
#include "reader.h"
#include "store.h"
#include "store_query.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The bus of the tests: an engine message with a cycle time, an extended message of the same ID,
// a multiplexed message and one with a float signal.
inline constexpr const char* kPowertrainDbc = R"(VERSION "1.0"

BU_: Engine Dash

BO_ 256 Engine: 8 Engine
 SG_ EngineSpeed : 0|16@1+ (0.125,0) [0|8031.875] "rpm" Dash
 SG_ CoolantTemp : 16|8@1+ (1,-40) [-40|215] "degC" Dash
 SG_ Gear : 24|4@1+ (1,0) [0|15] "" Dash
 SG_ Torque : 39|12@0- (0.5,0) [-1024|1023.5] "Nm" Dash

BO_ 2147483904 EngineExt: 8 Engine
 SG_ Level : 0|8@1+ (0.5,0) [0|100] "%" Dash

BO_ 512 Modes: 8 Engine
 SG_ Mode M : 0|8@1+ (1,0) [0|0] "" Dash
 SG_ Current m1 : 8|16@1+ (0.01,0) [0|0] "A" Dash
 SG_ Voltage m2 : 8|16@1- (0.1,0) [0|0] "V" Dash
 SG_ Counter : 24|8@1+ (1,0) [0|0] "" Dash

BO_ 768 Ratios: 8 Engine
 SG_ Ratio : 0|32@1+ (1,0) [0|0] "" Dash

BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535;
BA_DEF_DEF_ "GenMsgCycleTime" 0;
BA_ "GenMsgCycleTime" BO_ 256 100;
VAL_ 256 Gear 0 "Neutral" 1 "First" 2 "Second" ;
SIG_VALTYPE_ 768 Ratio : 1;
)";

// A second file: a message of its own and one the first file already describes.
inline constexpr const char* kBodyDbc = R"(VERSION ""

BO_ 1024 Doors: 2 Body
 SG_ DriverDoor : 0|1@1+ (1,0) [0|1] "" Dash

BO_ 256 ShadowEngine: 8 Body
 SG_ Whatever : 0|8@1+ (1,0) [0|0] "" Dash
)";

inline bool WriteText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A store in a fresh temporary folder, and the folder for the test's DBC files.
class SignalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        OpenStore();
    }
    void TearDown() override { CloseStore(); }

    void OpenStore() {
        store_ = std::make_unique<TStore>(dir_.path());
        query_ = std::make_unique<TStoreQuery>(*store_);
    }
    void CloseStore() {
        query_.reset();
        store_.reset();
    }

    QString File(const char* name) const { return QDir(dir_.path()).filePath(QLatin1String(name)); }
    QString Write(const char* name, const char* text) {
        const QString path = File(name);
        EXPECT_TRUE(WriteText(path, QByteArray(text)));
        return path;
    }

    TStore& Store() { return *store_; }
    TStoreQuery& Query() { return *query_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<TStore> store_;
    std::unique_ptr<TStoreQuery> query_;
};

// A frame of the message with the given signals set from typed texts, the others 0.
inline CAN_msg Encode(const korvex::dbc::Message& message,
                      const std::map<std::string, std::string>& values, uint8_t len = 8) {
    CAN_msg msg{};
    msg.ID = message.id;
    msg.Fmt = message.extended ? 1 : 0;
    msg.Len = len;
    for (const auto& [name, text] : values) {
        const korvex::dbc::Signal* signal = message.FindSignal(name);
        EXPECT_NE(signal, nullptr) << name;
        if (signal == nullptr) continue;
        const korvex::dbc::Encoded encoded = korvex::dbc::EncodeText(*signal, text);
        EXPECT_TRUE(encoded.ok) << name << ": " << encoded.reason;
        korvex::dbc::InsertBits(*signal, encoded.bits, std::span(msg.Data, 8));
    }
    return msg;
}
