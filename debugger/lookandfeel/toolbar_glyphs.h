#pragma once

#include <QIcon>
#include <QPalette>
#include <vector>

class QAction;

// The main window's toolbar images and the page areas' add tab's "+", drawn in one colour so
// that they follow the look: the palette's text colour, and its disabled text colour while a
// command is disabled.
enum class TGlyph {
    OpenPort,
    ClosePort,
    PortSettings,
    TextOn,
    TextOff,
    ClearText,
    ClearCounters,
    TransmitArea,
    ReceiveArea,
    About,
    IdView,
    AddPage,
};

QIcon GlyphIcon(TGlyph glyph, const QPalette& palette);

// Which action shows which glyph; tints them all again when the look changes.
class TToolbarGlyphs {
public:
    void Set(QAction* action, TGlyph glyph);
    void Tint(const QPalette& palette);

private:
    struct TEntry {
        QAction* Action;
        TGlyph Glyph;
    };
    std::vector<TEntry> entries_;
    QPalette palette_;
};
