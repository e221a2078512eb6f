#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "adapter_emulator.h"
#include "adapter_session.h"
#include "adapter_settings.h"
#include "bit_rate_edit.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "pty_peer.h"

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using korvex::config::TMainForm;

namespace {

using korvex::sim::AdapterEmulator;
using korvex::sim::EmulatorOptions;

const QString kConfigCaption = "Korvex Config";

// A window whose probe cannot get a thread, as in a process out of threads.
class ThreadlessForm : public TMainForm {
public:
    static std::system_error Error() {
        return std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }

protected:
    std::jthread StartProbe(std::function<void()>) override { throw Error(); }
};

class ConfiguratorTest : public ::testing::Test {
protected:
    // What the window remembers between runs goes to a folder of the test's own.
    ConfiguratorTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    void StartAdapter(uint32_t serialBaud = 115200,
                      std::unique_ptr<TMainForm> window = std::make_unique<TMainForm>(),
                      korvex::sim::HostProtocol protocol = korvex::sim::HostProtocol::kKorvex) {
        EmulatorOptions options;
        options.serialBaud = serialBaud;
        options.protocol = protocol;
        adapter = std::make_unique<AdapterEmulator>(options);
        ASSERT_TRUE(adapter->Start());
        form = std::move(window);
        form->ButtonRefreshClick();
        const int index = Find<QComboBox>("ComboBoxComPorts")
                              ->findText(QStringLiteral("COM%1").arg(adapter->Port()));
        ASSERT_GE(index, 0);
        Find<QComboBox>("ComboBoxComPorts")->setCurrentIndex(index);
    }

    template <typename T>
    T* Find(const char* name) {
        T* widget = form->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void ChooseRate(int rate) {
        auto* list = Find<QComboBox>("InputUSARTBaud");
        list->setCurrentIndex(list->findText(QString::number(rate)));
    }

    void Connect(int rate) {
        ChooseRate(rate);
        Find<QPushButton>("ButtonConnect")->click();
    }

    bool TabsShown() {
        auto* pages = Find<QTabWidget>("PageControl");
        return pages->isTabVisible(0) && pages->isTabVisible(1);
    }

    QTableWidget* Grid() { return Find<QTableWidget>("cxGrid1BandedTableView1"); }
    korvex::config::BitRateEdit* BitRate() {
        return Find<korvex::config::BitRateEdit>("EditCANBaudRate");
    }

    void SetCell(int row, int column, const QString& text) {
        Grid()->item(row, column) ? Grid()->item(row, column)->setText(text)
                                  : Grid()->setItem(row, column, new QTableWidgetItem(text));
    }

    QString Cell(int row, int column) {
        return Grid()->item(row, column) ? Grid()->item(row, column)->text() : QString();
    }

    bool Enabled(int row) {
        return Grid()->item(row, TMainForm::kColEnable)->checkState() == Qt::Checked;
    }

    // The user ticks or clears a row's enable box.
    void SetEnabled(int row, bool on) {
        Grid()->item(row, TMainForm::kColEnable)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    uint64_t Commands() { return adapter->Counts().commandsAnswered; }

    void ExpectOneMessage(const QString& text, QMessageBox::Icon icon) {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, text);
        ExpectOneMessageStarting(text, icon);
    }

    void ExpectOneMessageStarting(const QString& start, QMessageBox::Icon icon) {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.startsWith(start))
            << messages.shown[0].text.toStdString();
        EXPECT_EQ(messages.shown[0].caption, kConfigCaption);
        EXPECT_EQ(messages.shown[0].icon, icon);
        messages.shown.clear();
    }

    QTemporaryDir settingsDir;
    korvex::test::TempPortDir ports;
    korvex::test::MessageRecorder messages;
    std::unique_ptr<AdapterEmulator> adapter;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ConfiguratorTest, StartsDisconnectedWithTabsHidden) {
    StartAdapter();
    EXPECT_EQ(form->windowTitle(), "KorvexConfig for Tolvan");
    EXPECT_FALSE(TabsShown());
    EXPECT_EQ(Find<QComboBox>("InputUSARTBaud")->count(), 29);
    EXPECT_EQ(Find<QComboBox>("InputUSARTBaud")->currentIndex(), -1);
    EXPECT_FALSE(Find<QLabel>("LabelCPUID")->isEnabled());
    EXPECT_EQ(Find<QPushButton>("ButtonConnect")->text(), "打开串口");
}

TEST_F(ConfiguratorTest, RefreshWithoutPortsKeepsTheListAndConnectNeedsAPort) {
    StartAdapter();
    auto* list = Find<QComboBox>("ComboBoxComPorts");
    const int before = list->count();
    adapter.reset();  // its link is gone; other ports may remain on this machine
    form->ButtonRefreshClick();
    EXPECT_GE(list->count(), before - 1);
    list->setCurrentIndex(-1);
    Find<QPushButton>("ButtonConnect")->click();
    EXPECT_FALSE(form->Channel().IsOpen());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConfiguratorTest, ConnectsAtTheChosenRateAndReadsEverySetting) {
    StartAdapter();
    Connect(115200);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->Channel().IsOpen());
    EXPECT_EQ(Find<QLabel>("LabelCPUID")->text(), "4b56-5801-2024-0615-0000-2a17");
    EXPECT_TRUE(Find<QLabel>("LabelCPUID")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("ComboBoxComPorts")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("InputUSARTBaud")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("ButtonRefresh")->isEnabled());
    EXPECT_TRUE(TabsShown());
    EXPECT_EQ(Find<QPushButton>("ButtonConnect")->text(), "关闭串口");
    EXPECT_EQ(Grid()->rowCount(), 14);
    EXPECT_EQ(Cell(13, TMainForm::kColIndex), "14");
    EXPECT_TRUE(Find<QCheckBox>("CheckBoxART")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("CheckBoxABOM")->isChecked());
    EXPECT_EQ(BitRate()->Value(), 1000000);
    EXPECT_EQ(Find<QComboBox>("CBUSARTBaud")->currentText(), "115200");
    // Two serial number reads and seventeen setting reads; showing values wrote nothing back.
    EXPECT_EQ(Commands(), 19u);

    Find<QPushButton>("ButtonConnect")->click();
    EXPECT_FALSE(form->Channel().IsOpen());
    EXPECT_EQ(Find<QLabel>("LabelCPUID")->text(), "");
    EXPECT_FALSE(TabsShown());
    EXPECT_TRUE(Find<QComboBox>("ComboBoxComPorts")->isEnabled());
    EXPECT_TRUE(Find<QComboBox>("InputUSARTBaud")->isEnabled());
    EXPECT_EQ(Find<QPushButton>("ButtonConnect")->text(), "打开串口");
}

TEST_F(ConfiguratorTest, ProbeFindsTheAdapterAndShowsWhichRateItTries) {
    StartAdapter(1200);
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* progress = form->findChild<QProgressDialog*>("ProbeProgress"))
            if (!seen.contains(progress->labelText())) seen << progress->labelText();
    });
    watch.start(10);
    Find<QPushButton>("ButtonConnect")->click();
    watch.stop();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->Channel().IsOpen());
    EXPECT_EQ(Find<QComboBox>("InputUSARTBaud")->currentText(), "1200");
    EXPECT_EQ(Find<QComboBox>("CBUSARTBaud")->currentText(), "1200");
    EXPECT_TRUE(TabsShown());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.last().contains("1200")) << seen.join("|").toStdString();
    EXPECT_EQ(form->findChild<QProgressDialog*>("ProbeProgress"), nullptr);
}

TEST(ProbeOrder, LastConnectedRateFirstThenTheListInItsOrder) {
    const std::vector<int>& rates = korvex::config::BaudRates();
    const auto indexOf = [&](int rate) {
        return static_cast<int>(std::find(rates.begin(), rates.end(), rate) - rates.begin());
    };
    struct Case {
        int last;
        std::vector<int> head;
    };
    const Case cases[] = {
        {0, {0, 1, 2}},
        {777, {0, 1, 2}},  // not a rate of the list
        {115200, {indexOf(115200), 0, 1}},
        {300, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const std::vector<int> order = korvex::config::ProbeOrder(c.last);
        ASSERT_EQ(order.size(), rates.size()) << c.last;
        EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 3), c.head) << c.last;
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << c.last;
    }
}

// The rate that connected last is asked first, so an adapter at 115200 is found at once; a
// remembered rate that no longer answers costs one time-out before the list.
TEST(ProbeOrder, ProbeAsksTheLastConnectedRateFirst) {
    korvex::test::TempPortDir ports;
    const std::vector<int>& rates = korvex::config::BaudRates();
    const auto indexOf = [&](int rate) {
        return static_cast<int>(std::find(rates.begin(), rates.end(), rate) - rates.begin());
    };
    struct Case {
        uint32_t adapterBaud;
        int last;
        std::vector<int> tried;
    };
    const Case cases[] = {
        {115200, 115200, {indexOf(115200)}},
        {600, 1200, {indexOf(1200), 0, indexOf(600)}},
        {600, 0, {0, indexOf(600)}},
    };
    for (const Case& c : cases) {
        EmulatorOptions options;
        options.serialBaud = c.adapterBaud;
        AdapterEmulator adapter(options);
        ASSERT_TRUE(adapter.Start());
        RT_CAN can(kConfiguratorReadChunk);
        std::vector<int> tried;
        const auto outcome = korvex::config::ProbeRates(can, adapter.Port(), c.last, [&](int i) {
            tried.push_back(i);
            return true;
        });
        EXPECT_EQ(outcome.status, korvex::config::ConnectOutcome::Status::kConnected) << c.last;
        EXPECT_EQ(outcome.rateIndex, indexOf(static_cast<int>(c.adapterBaud))) << c.last;
        EXPECT_EQ(tried, c.tried) << c.last;
    }
}

TEST_F(ConfiguratorTest, RateThatConnectedIsRememberedForTheNextProbe) {
    StartAdapter(1200);
    EXPECT_FALSE(QSettings(TMainForm::SettingsFile(), QSettings::NativeFormat)
                     .contains("LastConnectedBaud"));
    Find<QPushButton>("ButtonConnect")->click();  // a probe
    ASSERT_TRUE(form->Channel().IsOpen());
    EXPECT_EQ(QSettings(TMainForm::SettingsFile(), QSettings::NativeFormat)
                  .value("LastConnectedBaud")
                  .toInt(),
              1200);
    EXPECT_TRUE(TMainForm::SettingsFile().startsWith(settingsDir.path()));
}

TEST_F(ConfiguratorTest, ProbeCanBeCancelled) {
    StartAdapter(921600);
    QTimer::singleShot(300, [&] {
        if (auto* progress = form->findChild<QProgressDialog*>("ProbeProgress")) progress->cancel();
    });
    Find<QPushButton>("ButtonConnect")->click();
    EXPECT_FALSE(form->Channel().IsOpen());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(TabsShown());
    EXPECT_EQ(Find<QPushButton>("ButtonConnect")->text(), "打开串口");
}

// The dialog going away by the user's hand ends the probe as its cancel button does.
TEST_F(ConfiguratorTest, ProbeEndsWhenItsDialogIsDismissed) {
    struct Case {
        const char* name;
        std::function<void(QProgressDialog*)> dismiss;
    };
    const Case cases[] = {
        {"Escape", [](QProgressDialog* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"close box", [](QProgressDialog* p) { p->close(); }},
    };
    StartAdapter(921600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTimer::singleShot(300, [&] {
            if (auto* progress = form->findChild<QProgressDialog*>("ProbeProgress"))
                c.dismiss(progress);
        });
        Find<QPushButton>("ButtonConnect")->click();
        EXPECT_FALSE(form->Channel().IsOpen());
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(Find<QPushButton>("ButtonConnect")->text(), "打开串口");
    }
}

TEST_F(ConfiguratorTest, ErrorInAHandlerIsShownAndTheWindowGoesOn) {
    StartAdapter(115200, std::make_unique<ThreadlessForm>());
    Find<QPushButton>("ButtonConnect")->click();  // no rate chosen: the probe needs a thread
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, ThreadlessForm::Error().what());
    EXPECT_EQ(messages.shown[0].caption, "KorvexConfigPrj");
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Critical);
    messages.shown.clear();
    EXPECT_FALSE(form->Channel().IsOpen());
    EXPECT_EQ(form->findChild<QProgressDialog*>("ProbeProgress"), nullptr);

    Connect(115200);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->Channel().IsOpen());
    EXPECT_TRUE(TabsShown());
}

TEST_F(ConfiguratorTest, WrongChosenRateReportsNoSerialNumber) {
    StartAdapter(115200);
    Connect(9600);
    ExpectOneMessage("无法获取设备序列号，请确认串口号正确以及设备安装正确！",
                     QMessageBox::Critical);
    EXPECT_FALSE(form->Channel().IsOpen());
    EXPECT_FALSE(TabsShown());
}

// An slcan adapter has none of these settings: it is named, rather than reported as unreadable,
// and its channel is not opened by the question.
TEST_F(ConfiguratorTest, AnSlcanAdapterIsToldApart) {
    StartAdapter(115200, std::make_unique<TMainForm>(), korvex::sim::HostProtocol::kSlcan);
    Connect(115200);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("这是一个 slcan 适配器"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(form->Channel().IsOpen());
    EXPECT_FALSE(TabsShown());
}

TEST_F(ConfiguratorTest, PortThatCannotBeOpenedStopsAtOnce) {
    StartAdapter();
    RT_CAN holder;
    ASSERT_TRUE(holder.Open(adapter->Port(), 115200));
    // The holder is this process: its other channel holds the port.
    const QString held = QStringLiteral("打开串口失败！\n%1 正被进程 %2")
                             .arg(QString::fromStdString(adapter->DevicePath()))
                             .arg(getpid());
    Find<QPushButton>("ButtonConnect")->click();  // no rate chosen: the probe stops at once
    ExpectOneMessageStarting(held, QMessageBox::Critical);
    Connect(115200);
    ExpectOneMessageStarting(held, QMessageBox::Critical);
    EXPECT_EQ(Commands(), 0u);
}

TEST_F(ConfiguratorTest, FilterRowsWrittenReadBackAsTyped) {
    StartAdapter();
    Connect(115200);
    // Row 1: extended, written by ticking its enable box.
    SetCell(0, TMainForm::kColId, "18FF50E5");
    SetCell(0, TMainForm::kColMask, "1FFFFFFF");
    SetCell(0, TMainForm::kColFormat, "扩展");
    SetEnabled(0, true);
    // Row 2: standard, written through the identifier cell's own button.
    Grid()->setCurrentCell(1, TMainForm::kColId);
    SetCell(1, TMainForm::kColMask, "7FF");
    SetCell(1, TMainForm::kColFormat, "标准");
    Grid()->blockSignals(true);
    Grid()->item(1, TMainForm::kColEnable)->setCheckState(Qt::Checked);
    Grid()->blockSignals(false);
    Grid()->edit(Grid()->model()->index(1, TMainForm::kColId));
    auto* edit = Grid()->viewport()->findChild<QLineEdit*>("Edit");
    ASSERT_NE(edit, nullptr);
    edit->setText("123");
    edit->parentWidget()->findChild<QToolButton*>("Button")->click();
    EXPECT_TRUE(messages.shown.empty());

    const auto filters = adapter->Settings().filters;
    EXPECT_EQ(filters[0].idWord, 0xD8FF50E5u);
    EXPECT_EQ(filters[0].maskWord, 0x1FFFFFFFu);
    EXPECT_EQ(filters[1].idWord, 0x80000123u);
    EXPECT_EQ(filters[1].maskWord, 0x000007FFu);

    form->ReadAllSettings();
    EXPECT_TRUE(Enabled(0));
    EXPECT_EQ(Cell(0, TMainForm::kColFormat), "扩展");
    EXPECT_EQ(Cell(0, TMainForm::kColId), "18FF50E5");
    EXPECT_EQ(Cell(0, TMainForm::kColMask), "1FFFFFFF");
    EXPECT_TRUE(Enabled(1));
    EXPECT_EQ(Cell(1, TMainForm::kColFormat), "标准");
    EXPECT_EQ(Cell(1, TMainForm::kColId), "123");
    EXPECT_EQ(Cell(1, TMainForm::kColMask), "7FF");
    EXPECT_FALSE(Enabled(2));
}

TEST_F(ConfiguratorTest, RowWritesRefuseBadInputAndSendNothing) {
    StartAdapter();
    Connect(115200);
    const uint64_t before = Commands();

    enum class Through { kEnableBox, kButton };
    struct Case {
        Through through;
        const char* id;
        const char* mask;
        const char* message;
    };
    const Case cases[] = {
        {Through::kEnableBox, "", "7FF", "ID不能为空！"},
        {Through::kEnableBox, "123", "", "MASK不能为空！"},
        {Through::kEnableBox, "", "123456789", "ID不能为空！"},
        {Through::kEnableBox, "123456789", "7FF", "数据大小超出范围！"},
        {Through::kButton, "", "7FF", "ID不能为空！"},
        {Through::kButton, "123456789", "7FF", "数据大小超出范围！"},
        // The button looks at the sizes before anything else.
        {Through::kButton, "", "123456789", "数据大小超出范围！"},
    };
    int row = 0;
    for (const Case& c : cases) {
        const std::string label = std::string(c.through == Through::kButton ? "button " : "box ") +
                                  "id '" + c.id + "' mask '" + c.mask + "'";
        SetCell(row, TMainForm::kColId, c.id);
        SetCell(row, TMainForm::kColMask, c.mask);
        if (c.through == Through::kEnableBox) {
            SetEnabled(row, true);
            EXPECT_FALSE(Enabled(row)) << label << ": the box is put back";
        } else {
            Grid()->blockSignals(true);
            Grid()->item(row, TMainForm::kColEnable)->setCheckState(Qt::Checked);
            Grid()->blockSignals(false);
            Grid()->setCurrentCell(row, TMainForm::kColId);
            form->cxGrid1BandedTableView1ColumnIDPropertiesButtonClick();
        }
        SCOPED_TRACE(label);
        ExpectOneMessage(c.message, QMessageBox::Information);
        ++row;
    }
    EXPECT_EQ(Commands(), before);
}

void ShowList(QComboBox* combo) {
    combo->showPopup();
    EXPECT_TRUE(combo->view()->isVisible());
}

// Qt's list takes Enter and Escape as shortcut overrides on its view.
void PressOnList(QComboBox* combo, Qt::Key key) {
    QKeyEvent press(QEvent::ShortcutOverride, key, Qt::NoModifier);
    QApplication::sendEvent(combo->view(), &press);
}

TEST_F(ConfiguratorTest, FormatListWritesItsRowWhenTheListClosesOnly) {
    StartAdapter();
    Connect(115200);
    const int row = 2;
    const int other = 5;
    SetCell(row, TMainForm::kColMask, "7FF");
    SetCell(row, TMainForm::kColFormat, "标准");
    Grid()->blockSignals(true);
    Grid()->item(row, TMainForm::kColEnable)->setCheckState(Qt::Checked);
    Grid()->blockSignals(false);
    const auto otherRow = adapter->Settings().filters[other];

    struct Case {
        const char* name;
        const char* id;  // typed before the list is used, so each write shows
        std::function<void(QComboBox*)> use;
        bool written;
        const char* format;
        uint32_t idWord;
    };
    const Case cases[] = {
        {"list closed without a choice", "451",
         [](QComboBox* combo) {
             ShowList(combo);
             PressOnList(combo, Qt::Key_Escape);
         },
         true, "标准", 0x80000451},
        {"entry chosen in the list", "452",
         [](QComboBox* combo) {
             ShowList(combo);
             combo->view()->setCurrentIndex(combo->model()->index(1, 0));
             PressOnList(combo, Qt::Key_Return);
         },
         true, "扩展", 0xC0000452},
        {"list closed by a click on another row", "453",
         [&](QComboBox* combo) {
             ShowList(combo);
             combo->hidePopup();
             Grid()->setCurrentCell(other, TMainForm::kColId);  // the click reaches the grid
         },
         true, "扩展", 0xC0000453},
        {"arrow key on the closed list", "454",
         [](QComboBox* combo) {
             QKeyEvent down(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
             QApplication::sendEvent(combo, &down);
             EXPECT_EQ(combo->currentText(), "标准");
         },
         false, "扩展", 0xC0000453},
    };
    for (const Case& c : cases) {
        SetCell(row, TMainForm::kColId, c.id);
        const QModelIndex cell = Grid()->model()->index(row, TMainForm::kColFormat);
        Grid()->setCurrentIndex(cell);
        Grid()->edit(cell);
        auto* combo = qobject_cast<QComboBox*>(Grid()->indexWidget(cell));
        ASSERT_NE(combo, nullptr) << c.name;
        const uint64_t before = Commands();
        c.use(combo);
        QCoreApplication::processEvents();
        EXPECT_EQ(Commands(), before + (c.written ? 1 : 0)) << c.name;
        EXPECT_EQ(adapter->Settings().filters[row].idWord, c.idWord) << c.name;
        EXPECT_EQ(Cell(row, TMainForm::kColFormat), c.format) << c.name;
    }
    EXPECT_EQ(adapter->Settings().filters[other].idWord, otherRow.idWord);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConfiguratorTest, EnableHeaderTogglesEveryRowWithoutSending) {
    StartAdapter();
    Connect(115200);
    const uint64_t before = Commands();
    Grid()->horizontalHeader()->sectionClicked(TMainForm::kColEnable);
    for (int row = 0; row < 14; ++row) EXPECT_TRUE(Enabled(row)) << row;
    Grid()->horizontalHeader()->sectionClicked(TMainForm::kColEnable);
    for (int row = 0; row < 14; ++row) EXPECT_FALSE(Enabled(row)) << row;
    EXPECT_EQ(Commands(), before);
    EXPECT_TRUE(messages.shown.empty());
}

// The grid's handlers that take the signal's argument report an error where it happens: the
// grid's own signal returns normally, the report shows the error's text, and the grid writes
// the user's next change.
TEST_F(ConfiguratorTest, ErrorsInTheGridHandlersAreReportedAndTheGridGoesOn) {
    StartAdapter();
    Connect(115200);
    const QString failure = "the handler failed";
    // A listener after the window's own, failing once while the header handler ticks the boxes.
    bool failInGrid = false;
    QObject::connect(Grid(), &QTableWidget::itemChanged, [&] {
        if (!failInGrid) return;
        failInGrid = false;
        throw std::runtime_error(failure.toStdString());
    });
    const struct {
        const char* name;
        std::function<void()> arm;
        std::function<void()> act;
    } cases[] = {
        // Ticking a row without an identifier shows a refusal; that box fails.
        {"EnableBox", [&] { messages.failNext = failure; }, [&] { SetEnabled(2, true); }},
        {"EnableHeader", [&] { failInGrid = true; },
         [&] {
#if defined(__SANITIZE_ADDRESS__)
             // Qt's item code does not free what it holds when an exception passes through
             // it; that leak is Qt's, and only this injected failure causes it.
             __lsan::ScopedDisabler qtLeaksWhenUnwound;
#endif
             Grid()->horizontalHeader()->sectionClicked(TMainForm::kColEnable);
         }},
    };
    SetCell(2, TMainForm::kColId, "");
    SetCell(5, TMainForm::kColId, "123");
    SetCell(5, TMainForm::kColMask, "7FF");
    for (const auto& c : cases) {
        c.arm();
        EXPECT_NO_THROW(c.act()) << c.name;
        ASSERT_EQ(messages.shown.size(), 1u) << c.name;
        EXPECT_EQ(messages.shown[0].text, failure) << c.name;
        EXPECT_EQ(messages.shown[0].caption, "KorvexConfigPrj") << c.name;
        EXPECT_EQ(messages.shown[0].icon, QMessageBox::Critical) << c.name;
        messages.shown.clear();

        const uint64_t before = Commands();
        SetEnabled(5, !Enabled(5));
        EXPECT_EQ(Commands(), before + 1) << c.name << ": the next tick is written";
        EXPECT_TRUE(messages.shown.empty()) << c.name;
    }
}

TEST_F(ConfiguratorTest, FactoryResetAsksFirst) {
    StartAdapter();
    Connect(115200);
    BitRate()->SetValue(250000);
    Find<QPushButton>("ButtonSetCANBaudRate")->click();
    ASSERT_EQ(adapter->Settings().bitRate, 250000u);
    const uint64_t before = Commands();

    messages.answers = {QMessageBox::No};
    Find<QPushButton>("RzButton1")->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "恢复出厂设置");
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Question);
    EXPECT_EQ(messages.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(messages.shown[0].text.count('\n'), 2);
    EXPECT_EQ(Commands(), before);

    messages.shown.clear();
    messages.answers = {QMessageBox::Yes};
    Find<QPushButton>("RzButton1")->click();
    EXPECT_EQ(adapter->Settings().bitRate, 1000000u);
    EXPECT_EQ(BitRate()->Value(), 1000000);
    EXPECT_EQ(Commands(), before + 1 + 17);
}

TEST_F(ConfiguratorTest, FlagsAndBitRateAreWrittenOnClick) {
    StartAdapter();
    Connect(115200);
    Find<QCheckBox>("CheckBoxART")->click();
    Find<QCheckBox>("CheckBoxABOM")->click();
    EXPECT_EQ(adapter->Settings().art, 0);
    EXPECT_EQ(adapter->Settings().abom, 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConfiguratorTest, BitRateReadIsShownAndWrittenBackUnchanged) {
    StartAdapter();
    Connect(115200);
    for (uint32_t rate : {2000000u, 4294967295u}) {
        ASSERT_EQ(korvex::config::WriteU32(form->Channel(), CMD_CAN_BITRATE, rate), kLinkSuccess);
        form->ReadAllSettings();
        EXPECT_EQ(BitRate()->text(), QString::number(rate));
        // Changed behind the window's back: only a write of the value shown brings it back.
        ASSERT_EQ(korvex::config::WriteU32(form->Channel(), CMD_CAN_BITRATE, 500000), kLinkSuccess);
        Find<QPushButton>("ButtonSetCANBaudRate")->click();
        EXPECT_EQ(adapter->Settings().bitRate, rate);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConfiguratorTest, BitRateTakesWholeNumbersUpToOneMillionAsTyped) {
    StartAdapter();
    struct Case {
        const char* typed;
        const char* shown;
        uint32_t value;
    };
    const Case cases[] = {
        {"250000", "250000", 250000},
        {"1000000", "1000000", 1000000},
        {"1000001", "100000", 100000},  // the last digit is refused
        {"9x8", "98", 98},
        {"0", "0", 777},  // not a rate yet: the value stays
        {"", "", 777},
    };
    for (const Case& c : cases) {
        BitRate()->SetValue(777);
        BitRate()->clear();
        QTest::keyClicks(BitRate(), c.typed);
        EXPECT_EQ(BitRate()->text(), c.shown) << c.typed;
        EXPECT_EQ(BitRate()->Value(), c.value) << c.typed;
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(BitRate(), &leave);
        EXPECT_EQ(BitRate()->text(), QString::number(c.value)) << c.typed;
    }
}

TEST(StandardCanBitRates, NearestOnEitherSideNearestFirst) {
    struct Case {
        uint32_t rate;
        bool standard;
        std::vector<uint32_t> nearest;
    };
    const Case cases[] = {
        {123456, false, {125000, 100000}},
        {110000, false, {100000, 125000}},
        {900000, false, {800000, 1000000}},  // a tie names the lower first
        {5000, false, {10000}},
        {2000000, false, {1000000}},
        {250000, true, {}},
        {10000, true, {}},
        {1000000, true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvex::config::IsStandardCanBitRate(c.rate), c.standard) << c.rate;
        if (!c.standard) {
            EXPECT_EQ(korvex::config::NearestStandardCanBitRates(c.rate), c.nearest) << c.rate;
        }
    }
}

TEST_F(ConfiguratorTest, TypedRateOffTheStandardRatesAsksFirstNamingTheNearest) {
    StartAdapter();
    Connect(115200);
    auto* bar = Find<QStatusBar>("StatusBar");
    struct Case {
        const char* typed;
        std::deque<QMessageBox::StandardButton> answers;
        bool asked;
        uint32_t written;
        QString status;
    };
    const Case cases[] = {
        {"123456", {QMessageBox::Cancel}, true, 1000000, "CAN总线波特率 123456：未写入"},
        {"123456", {QMessageBox::Ok}, true, 123456, "CAN总线波特率 123456：已写入，适配器已确认"},
        {"250000", {}, false, 250000, "CAN总线波特率 250000：已写入，适配器已确认"},
    };
    for (const Case& c : cases) {
        BitRate()->clear();
        QTest::keyClicks(BitRate(), c.typed);
        messages.answers = c.answers;
        Find<QPushButton>("ButtonSetCANBaudRate")->click();
        ASSERT_EQ(messages.shown.size(), c.asked ? 1u : 0u) << c.typed;
        if (c.asked) {
            const auto& box = messages.shown[0];
            EXPECT_EQ(box.caption, kConfigCaption);
            EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
            EXPECT_TRUE(box.text.contains("123456") && box.text.contains("125000") &&
                        box.text.contains("100000"))
                << box.text.toStdString();
            messages.shown.clear();
        }
        EXPECT_EQ(adapter->Settings().bitRate, c.written) << c.typed;
        EXPECT_EQ(bar->currentMessage(), c.status);
    }
}

TEST_F(ConfiguratorTest, EveryWriteSaysInTheStatusLineWhetherTheAdapterConfirmedIt) {
    StartAdapter();
    Connect(115200);
    auto* bar = Find<QStatusBar>("StatusBar");
    EXPECT_EQ(bar->currentMessage(), "");
    struct Step {
        const char* control;
        bool answering;
        QString status;
    };
    const Step steps[] = {
        {"CheckBoxART", true, "自动重发：关：已写入，适配器已确认"},
        {"CheckBoxABOM", true, "自动离线管理：关：已写入，适配器已确认"},
        {"CheckBoxART", false, "自动重发：开：写入失败，1000 ms 内无应答"},
    };
    for (const Step& step : steps) {
        adapter->SetAnswerCommands(step.answering);
        Find<QCheckBox>(step.control)->click();
        EXPECT_EQ(bar->currentMessage(), step.status) << step.control;
        EXPECT_EQ(messages.shown.size(), step.answering ? 0u : 1u) << step.control;
        messages.shown.clear();
    }
    // A port that is gone says so, not only that the adapter kept quiet.
    adapter->SetAnswerCommands(true);
    adapter.reset();
    Find<QCheckBox>("CheckBoxABOM")->click();
    EXPECT_TRUE(bar->currentMessage().startsWith("自动离线管理：开：写入失败，"))
        << bar->currentMessage().toStdString();
    EXPECT_FALSE(bar->currentMessage().endsWith("无应答")) << bar->currentMessage().toStdString();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("配置失败！\n"))
        << messages.shown[0].text.toStdString();
}

// Pictures of the window with its status line after a confirmed and a failed write, in a light
// and a dark palette and the native look; the line fits the window.
TEST_F(ConfiguratorTest, GrabbedStatusLineAfterWrites) {
    StartAdapter();
    form->show();
    Connect(115200);
    QTemporaryDir scratch;
    const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
    const QDir out(keep.isEmpty() ? scratch.path() : QString::fromLocal8Bit(keep));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, Qt::white);
    const QPalette native = QApplication::palette();
    const struct {
        const char* file;
        QPalette palette;
        bool answering;
    } looks[] = {
        {"config-status-light.png", QPalette(QColor(0xdd, 0xe8, 0xf6)), true},
        {"config-status-dark.png", dark, false},
        {"config-status-native.png", native, true},
    };
    for (const auto& look : looks) {
        QApplication::setPalette(look.palette);
        adapter->SetAnswerCommands(look.answering);
        Find<QCheckBox>("CheckBoxABOM")->click();
        messages.shown.clear();
        QApplication::processEvents();
        const QStatusBar* bar = Find<QStatusBar>("StatusBar");
        const int room = bar->width() - Find<QLabel>("StatusPaneRight")->width() - 16;
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->currentMessage()), room) << look.file;
        EXPECT_TRUE(form->grab().save(out.filePath(look.file)));
    }
    QApplication::setPalette(native);
}

TEST_F(ConfiguratorTest, WriteWithoutReplyReportsFailure) {
    StartAdapter();
    Connect(115200);
    adapter->SetAnswerCommands(false);
    Find<QCheckBox>("CheckBoxART")->click();
    ExpectOneMessage("配置失败！", QMessageBox::Critical);
    EXPECT_FALSE(Find<QCheckBox>("CheckBoxART")->isChecked()) << "keeps the user's state";
}

TEST_F(ConfiguratorTest, SerialBaudChangeReconnectsAtTheNewRateWithoutProbing) {
    StartAdapter();
    Connect(115200);
    auto* list = Find<QComboBox>("CBUSARTBaud");
    list->setCurrentIndex(list->findText("300"));  // the first entry applies like any other
    Find<QPushButton>("btn1")->click();
    ExpectOneMessage("请拔掉模块，然后重新插上！", QMessageBox::Information);
    EXPECT_EQ(adapter->SerialBaud(), 300u);
    EXPECT_FALSE(form->Channel().IsOpen());
    EXPECT_FALSE(TabsShown());
    EXPECT_EQ(Find<QComboBox>("InputUSARTBaud")->currentText(), "300");

    Find<QPushButton>("ButtonConnect")->click();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->Channel().IsOpen());
    EXPECT_EQ(form->findChild<QProgressDialog*>("ProbeProgress"), nullptr);
    EXPECT_EQ(Find<QLabel>("LabelCPUID")->text().size(), 29);
}

TEST(SerialNumberText, SixGroupsOfFourLowerCaseDigits) {
    const uint8_t a[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const uint8_t b[4] = {0x00, 0x11, 0x22, 0x33};
    EXPECT_EQ(korvex::config::SerialPartA(a) + korvex::config::SerialPartB(b),
              "0123-4567-89ab-cdef-0011-2233");
}

TEST(FilterCells, WordsAndCellsConvertBothWays) {
    using korvex::config::CellsFromWords;
    struct Case {
        uint32_t id, mask;
        bool enabled, extended;
        const char* idText;
        const char* maskText;
    };
    const Case cases[] = {
        {0xD8FF50E5, 0x1FFFFFFF, true, true, "18FF50E5", "1FFFFFFF"},
        {0x80000123, 0x000007FF, true, false, "123", "7FF"},
        {0x0000F123, 0xFFFFFFFF, false, false, "123", "7FF"},  // cut to 11 bits
        {0x7FFFFFFF, 0xFFFFFFFF, false, true, "1FFFFFFF", "1FFFFFFF"},
    };
    for (const Case& c : cases) {
        const auto cells = CellsFromWords({c.id, c.mask});
        EXPECT_EQ(cells.enabled, c.enabled) << c.idText;
        EXPECT_EQ(cells.extended, c.extended) << c.idText;
        EXPECT_EQ(cells.id, c.idText);
        EXPECT_EQ(cells.mask, c.maskText);
    }
    EXPECT_EQ(korvex::config::IdWord(0x18FF50E5, true, true), 0xD8FF50E5u);
    EXPECT_EQ(korvex::config::CellText(0xFFFF, false), "7FF");
    EXPECT_EQ(korvex::config::CellText(0xFFFF, true), "0000FFFF");
}

TEST(HexInput, AtMostEightHexDigits) {
    using korvex::config::ParseHex32;
    EXPECT_EQ(ParseHex32("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseHex32("1a"), 0x1Au);
    EXPECT_FALSE(ParseHex32("123456789"));
    EXPECT_FALSE(ParseHex32(""));
    EXPECT_FALSE(ParseHex32("12G"));
}

}  // namespace
