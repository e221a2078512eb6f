#include "rx_view_store.h"

#include "sql_quote.h"
#include "store_error.h"
#include "store_query.h"

namespace {

QString SwitchColumn(TRxViewSwitch which) {
    return which == TRxViewSwitch::kIdView ? QStringLiteral("IdView") : QStringLiteral("ShowTx");
}

}  // namespace

namespace stmt {

QString SelectRxView() { return QStringLiteral("SELECT * FROM KXRxView"); }

QString UpdateRxTimeDisplay(int display) {
    return QStringLiteral("UPDATE KXRxView SET TimeDisplay=") + Quote(QString::number(display));
}

QString UpdateRxViewSwitch(TRxViewSwitch which, bool on) {
    return QStringLiteral("UPDATE KXRxView SET ") + SwitchColumn(which) + QLatin1Char('=') +
           Quote(on ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace stmt

int LoadRxTimeDisplay(TStoreQuery& query) {
    int display = 0;
    try {
        OpenQuery(query, stmt::SelectRxView());
        if (!query.Eof()) display = query.AsInteger(QStringLiteral("TimeDisplay"));
    } catch (const TStoreError&) {
        display = 0;
    }
    CloseQuery(query);
    return display;
}

void SaveRxTimeDisplay(TStoreQuery& query, int display) {
    ExecQuery(query, stmt::UpdateRxTimeDisplay(display));
}

bool LoadRxViewSwitch(TStoreQuery& query, TRxViewSwitch which) {
    bool on = false;
    try {
        OpenQuery(query, stmt::SelectRxView());
        const QString column = SwitchColumn(which);
        if (!query.Eof() && query.HasColumn(column)) on = query.AsString(column) == u'1';
    } catch (const TStoreError&) {
        on = false;
    }
    CloseQuery(query);
    return on;
}

void SaveRxViewSwitch(TStoreQuery& query, TRxViewSwitch which, bool on) {
    ExecQuery(query, stmt::UpdateRxViewSwitch(which, on));
}
