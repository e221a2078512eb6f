#include "rx_view_store.h"

#include "sql_quote.h"
#include "store_error.h"
#include "store_query.h"

namespace stmt {

QString SelectRxView() { return QStringLiteral("SELECT * FROM KXRxView"); }

QString UpdateRxTimeDisplay(int display) {
    return QStringLiteral("UPDATE KXRxView SET TimeDisplay=") + Quote(QString::number(display));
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
