#include "tx_page_store.h"

#include "config_statements.h"
#include "data_types.h"
#include "store.h"
#include "tx_signal_statements.h"
#include "tx_statements.h"

TTxPageStore::TTxPageStore(TStore& store) : store_(store), query_(store), groupQuery_(store) {}

std::vector<TTxPage> TTxPageStore::LoadPages() {
    std::vector<TTxPage> pages;
    OpenQuery(query_, stmt::SelectTxPages());
    for (; !query_.Eof(); query_.Next()) {
        TTxPage page;
        page.ID = query_.AsInteger(QStringLiteral("ID"));
        page.Name = query_.AsString(QStringLiteral("PageName"));
        page.MsgID = query_.AsString(QStringLiteral("MsgID"));
        // A store that could not be upgraded lacks the columns: every page has data groups.
        if (query_.HasColumn(QStringLiteral("SignalMessage"))) {
            page.SignalDatabase = query_.AsString(QStringLiteral("SignalDatabase"));
            page.SignalMessage = query_.AsString(QStringLiteral("SignalMessage"));
            page.SignalExtended = query_.AsString(QStringLiteral("SignalExtended")) == "1";
        }
        if (query_.HasColumn(QStringLiteral("SendInterval")))
            page.SendInterval = query_.AsString(QStringLiteral("SendInterval"));
        if (page.FromMessage()) {
            OpenQuery(groupQuery_, stmt::SelectTxSignalValues(page.ID));
            for (; !groupQuery_.Eof(); groupQuery_.Next()) {
                page.SignalValues.append({groupQuery_.AsString(QStringLiteral("SignalName")),
                                          groupQuery_.AsString(QStringLiteral("PhysValue"))});
            }
            CloseQuery(groupQuery_);
            OpenQuery(groupQuery_, stmt::SelectTxSignalGenerators(page.ID));
            for (; !groupQuery_.Eof(); groupQuery_.Next()) {
                page.SignalGenerators.append({groupQuery_.AsString(QStringLiteral("SignalName")),
                                              groupQuery_.AsString(QStringLiteral("Kind")),
                                              groupQuery_.AsString(QStringLiteral("Params"))});
            }
            CloseQuery(groupQuery_);
            pages.push_back(std::move(page));
            continue;
        }
        OpenQuery(groupQuery_, stmt::SelectDataGroups(page.ID));
        for (; !groupQuery_.Eof(); groupQuery_.Next()) {
            const QString name = groupQuery_.AsString(QStringLiteral("DataGroupName"));
            if (name.isEmpty()) continue;
            page.Groups << TDataGroup{
                StrToList(groupQuery_.AsString(QStringLiteral("DataGroupItem"))),
                groupQuery_.AsString(QStringLiteral("DataGroupType")), name};
        }
        CloseQuery(groupQuery_);
        pages.push_back(std::move(page));
    }
    CloseQuery(query_);
    return pages;
}

TTxPage TTxPageStore::SavePage(const TTxPage& page) {
    TTxPage stored = page;
    // Page, data groups and the rows that go with them change together or not at all.
    store_.RunInTransaction([&] {
        if (page.ID == -1) {
            ExecQuery(query_, stmt::InsertTxPage(page.Name, page.MsgID));
            OpenQuery(query_, stmt::SelectMaxTxPageId());
            stored.ID = query_.AsInteger(QStringLiteral("Max_ID"));
            CloseQuery(query_);
            if (!page.SendInterval.isEmpty())
                ExecQuery(query_, stmt::UpdateTxPageInterval(stored.ID, page.SendInterval));
        } else {
            ExecQuery(query_, stmt::DeleteTxRecords(page.ID));
            ExecQuery(query_, stmt::DeleteDataGroups(page.ID));
            ExecQuery(query_, stmt::UpdateTxPage(page.ID, page.Name, page.MsgID));
        }
        for (const TDataGroup& group : page.Groups) {
            ExecQuery(query_, stmt::InsertDataGroup(stored.ID, group.Name, group.TypeName,
                                                    ListToStr(group.Positions)));
        }
        if (page.FromMessage()) {
            ExecQuery(query_, stmt::UpdateTxPageSignal(stored.ID, page.SignalDatabase,
                                                       page.SignalMessage, page.SignalExtended));
            SaveSignalValues(stored.ID, page.SignalValues);
            SaveSignalGenerators(stored.ID, page.SignalGenerators);
        }
    });
    return stored;
}

void TTxPageStore::SaveSignalDatabase(const TTxPage& page) {
    ExecQuery(query_, stmt::UpdateTxPageSignal(page.ID, page.SignalDatabase, page.SignalMessage,
                                               page.SignalExtended));
}

void TTxPageStore::SaveSignalValues(int pageId, const TSignalValues& values) {
    store_.RunInTransaction([&] {
        ExecQuery(query_, stmt::DeleteTxSignalValues(pageId));
        for (const auto& [signal, value] : values) {
            ExecQuery(query_, stmt::InsertTxSignalValue(pageId, signal, value));
        }
    });
}

void TTxPageStore::SaveSignalGenerators(int pageId, const TSignalGenerators& generators) {
    store_.RunInTransaction([&] {
        ExecQuery(query_, stmt::DeleteTxSignalGenerators(pageId));
        for (const TStoredGenerator& generator : generators) {
            ExecQuery(query_, stmt::InsertTxSignalGenerator(pageId, generator.Signal,
                                                            generator.Kind, generator.Params));
        }
    });
}

void TTxPageStore::SaveSendInterval(int pageId, const QString& interval) {
    ExecQuery(query_, pageId == stmt::kBasicPageId ? stmt::UpdateSendInterval(interval)
                                                   : stmt::UpdateTxPageInterval(pageId, interval));
}

QString TTxPageStore::BasicSendInterval() {
    OpenQuery(query_, stmt::SelectConfig());
    const QString interval = !query_.Eof() && query_.HasColumn(QStringLiteral("SendInterval"))
                                 ? query_.AsString(QStringLiteral("SendInterval"))
                                 : QString();
    CloseQuery(query_);
    return interval;
}

void TTxPageStore::DeletePage(int id) {
    store_.RunInTransaction([&] {
        ExecQuery(query_, stmt::DeleteTxPage(id));
        ExecQuery(query_, stmt::DeleteDataGroups(id));
        ExecQuery(query_, stmt::DeleteTxRecords(id));
        ExecQuery(query_, stmt::DeleteTxSignalValues(id));
        ExecQuery(query_, stmt::DeleteTxSignalGenerators(id));
    });
}
