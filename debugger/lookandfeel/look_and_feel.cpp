#include "look_and_feel.h"

#include "config_statements.h"
#include "store_query.h"

TLookAndFeel DefaultLookAndFeel() { return {}; }

TLookAndFeel LayoutLookAndFeel() {
    TLookAndFeel settings;
    settings.Kind = static_cast<int>(TLookAndFeelKind::Office11);
    settings.NativeStyle = false;
    settings.SkinName = QStringLiteral("Office2007Silver");
    settings.UseSkins = true;
    return settings;
}

TLookAndFeel ReadLookAndFeel(TStoreQuery& query) {
    OpenQuery(query, stmt::SelectConfig());
    TLookAndFeel settings = DefaultLookAndFeel();
    if (!query.Eof()) {
        settings.Kind = query.AsInteger(QStringLiteral("Kind"));
        settings.NativeStyle = query.AsInteger(QStringLiteral("NativeStyle")) != 0;
        settings.SkinName = query.AsString(QStringLiteral("SkinName"));
        settings.UseSkins = query.AsInteger(QStringLiteral("UseSkins")) != 0;
    }
    CloseQuery(query);
    return settings;
}

void WriteLookAndFeel(TStoreQuery& query, const TLookAndFeel& settings) {
    ExecQuery(query, stmt::UpdateLookAndFeel(settings.Kind, settings.NativeStyle, settings.SkinName,
                                             settings.UseSkins));
    CloseQuery(query);
}
