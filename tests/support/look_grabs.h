#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "look_and_feel.h"
#include "look_and_feel_controller.h"

namespace korvex::test {

// Where pictures of windows go: the folder KORVEX_GRAB_DIR names, or a scratch folder that is
// removed with this object, so the drawing is exercised either way.
class GrabFolder {
public:
    GrabFolder() {
        const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
        dir_ = QDir(keep.isEmpty() ? scratch_.path() : QString::fromLocal8Bit(keep));
    }
    QString File(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir scratch_;
    QDir dir_;
};

// The program in a light skin, a dark skin and the desktop's own look, in turn: draw is called
// in each with the look's short name ("light", "dark", "native").
inline void InEachLook(TLookAndFeelController& controller,
                       const std::function<void(const QString& look)>& draw) {
    const struct {
        const char* name;
        TLookAndFeel look;
    } looks[] = {{"light", {0, false, "Office2007Blue", true}},
                 {"dark", {0, false, "DarkSide", true}},
                 {"native", DefaultLookAndFeel()}};
    for (const auto& [name, look] : looks) {
        controller.Assign(look);
        QTest::qWait(50);
        draw(QString::fromLatin1(name));
    }
}

}  // namespace korvex::test
