// The main window's capture commands: where they sit, and a capture saved by the debugger,
// replayed by the emulator and received again.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>

#include "adapter_emulator.h"
#include "capture_commands.h"
#include "file_dialog.h"
#include "frame_log_view.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "pty_peer.h"

namespace {

using korvex::sim::AdapterEmulator;

CAN_msg Frame(uint32_t id, std::initializer_list<uint8_t> data, uint8_t fmt, uint8_t typ,
              uint8_t len) {
    CAN_msg m{};
    m.ID = id;
    int i = 0;
    for (uint8_t b : data) m.Data[i++] = b;
    m.Len = len;
    m.Fmt = fmt;
    m.Typ = typ;
    return m;
}

// Standard and extended, data and remote, 0 and 8 bytes, identifiers at their limits.
const CAN_msg kFrames[] = {
    Frame(0x000, {}, 0, 0, 0),
    Frame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 8),
    Frame(0x00000000, {}, 1, 0, 0),
    Frame(0x1FFFFFFF, {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8}, 1, 0, 8),
    Frame(0x123, {}, 0, 1, 0),
    Frame(0x18FF50E5, {}, 1, 1, 8),
    Frame(0x321, {0xAA}, 0, 0, 1),
};
constexpr qsizetype kCount = static_cast<qsizetype>(std::size(kFrames));

class CaptureRoundTrip : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->show();
        previousFiles = korvex::ui::SetFileHandler([this](const korvex::ui::FileRequest&) {
            return std::optional<korvex::ui::FileChoice>({capture, GetParam()});
        });
    }
    void TearDown() override { korvex::ui::SetFileHandler(std::move(previousFiles)); }

    TFrameLogView* Memo() { return form->findChild<TFrameLogView*>("Memo1"); }
    bool WaitForLines(qsizetype count) {
        return QTest::qWaitFor([&] { return Memo()->Log().Count() >= count; }, 5000);
    }
    bool OpenOn(int port) {
        form->Link().Close();
        return form->Link().Open(port, 115200);
    }

    korvex::test::TempPortDir ports;
    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    QString capture = folder.filePath(QStringLiteral("capture"));
    std::unique_ptr<TMainForm> form;
    korvex::ui::FileHandler previousFiles;
};

TEST_P(CaptureRoundTrip, ReplayedCaptureArrivesAsTheSameFramesInTheSameOrder) {
    {
        AdapterEmulator bus({});
        ASSERT_TRUE(bus.Start());
        ASSERT_TRUE(OpenOn(bus.Port()));
        for (const CAN_msg& frame : kFrames) bus.InjectFrame(frame);
        ASSERT_TRUE(WaitForLines(kCount));
        form->findChild<QAction*>("NSaveLog")->trigger();
        form->findChild<TCaptureCommands*>()->Finish();
        ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
        form->Link().Close();
    }

    korvex::sim::EmulatorOptions options;
    options.traffic = korvex::sim::TrafficKind::kReplay;
    options.replayFile = capture.toStdString();
    AdapterEmulator replay(options);
    std::string error;
    ASSERT_TRUE(replay.Open(&error)) << error;
    // The replay starts with the loop, once the port is open: no frame can go unheard.
    ASSERT_TRUE(OpenOn(replay.Port()));
    ASSERT_TRUE(replay.Start());
    ASSERT_TRUE(WaitForLines(2 * kCount));
    EXPECT_EQ(Memo()->Log().Count(), 2 * kCount);
    for (qsizetype i = 0; i < kCount; ++i) {
        const CAN_msg& again = Memo()->Log().Line(kCount + i).Msg;
        EXPECT_EQ(0, std::memcmp(&again, &kFrames[i], sizeof again))
            << "frame " << i << ": " << Memo()->Log().LineText(kCount + i).toStdString();
    }
}

TEST_P(CaptureRoundTrip, FileMenuOpensAndSavesBeforeExit) {
    auto* n1 = form->findChild<QMenu*>("N1");
    ASSERT_NE(n1, nullptr);
    QStringList items;
    for (QAction* action : n1->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->objectName() + action->text());
    EXPECT_EQ(items,
              QStringList({QStringLiteral("NOpenLog打开记录…"), QStringLiteral("NSaveLog保存记录…"),
                           QStringLiteral("-"), QStringLiteral("N4退出")}));
    EXPECT_EQ(Memo()->ContextActions().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(FileTypes, CaptureRoundTrip, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 1 ? "Asc" : "Candump"; });

}  // namespace
