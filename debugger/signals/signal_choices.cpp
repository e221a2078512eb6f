#include "signal_choices.h"

#include "signal_databases.h"

namespace dbc = korvex::dbc;

QString TMessageChoice::Text() const {
    const QString id = QString::number(Id, 16).toUpper().rightJustified(Extended ? 8 : 3, '0');
    return Name + QStringLiteral(" (0x") + id + QLatin1Char(')');
}

QString TSignalChoice::Text() const {
    if (Unit.isEmpty()) return Name;
    return Name + QStringLiteral(" [") + Unit + QLatin1Char(']');
}

std::vector<TMessageChoice> MessageChoices(const TSignalDatabases& databases) {
    std::vector<TMessageChoice> choices;
    for (const auto& db : databases.List()) {
        if (!db->Loaded) continue;
        for (const dbc::Message& m : db->Database.messages()) {
            // A message another database holds first is decoded by that one.
            if (databases.Find(m.id, m.extended).Message != &m) continue;
            choices.push_back({QString::fromStdString(m.name), m.id, m.extended, db->FilePath});
        }
    }
    return choices;
}

std::vector<TSignalChoice> SignalChoices(const TSignalDatabases& databases, uint32_t id,
                                         bool extended) {
    std::vector<TSignalChoice> choices;
    const TSignalDatabases::TMatch match = databases.Find(id, extended);
    if (!match) return choices;
    for (const dbc::Signal& s : match.Message->signalList)
        choices.push_back({QString::fromStdString(s.name), QString::fromStdString(s.unit)});
    return choices;
}
