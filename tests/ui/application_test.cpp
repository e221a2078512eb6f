/*
 * Checks that the programs' application object shows Qt's standard dialog buttons in Chinese. Each
 * of the five buttons must read its expected word. The test skips when Qt's qtbase Chinese
 * translation file is missing from Qt's translations folder.
 */
#include "application.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>

namespace {

struct ButtonCase {
    QDialogButtonBox::StandardButton button;
    const char16_t* text;
};

// The application object of the test is the programs' own: its standard buttons read Chinese.
TEST(ApplicationTest, StandardButtonsReadChinese) {
    // The file that has to be present for the Chinese button texts.
    const QString file =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    if (!QFileInfo::exists(file)) {
        GTEST_SKIP() << "Qt's Chinese translations are not installed (" << file.toStdString()
                     << "; Debian package qt6-translations-l10n)";
    }
    const ButtonCase cases[] = {
        {QDialogButtonBox::Ok, u"确定"},    {QDialogButtonBox::Cancel, u"取消"},
        {QDialogButtonBox::Yes, u"是"},     {QDialogButtonBox::No, u"否"},
        {QDialogButtonBox::Close, u"关闭"},
    };
    QDialogButtonBox box;
    for (const ButtonCase& c : cases) box.addButton(c.button);
    for (const ButtonCase& c : cases) {
        // '&' mnemonic markers are removed, and startsWith lets any text follow the word.
        const QString text = box.button(c.button)->text().remove(u'&');
        EXPECT_TRUE(text.startsWith(QString::fromUtf16(c.text))) << text.toStdString();
    }
}

}  // namespace
