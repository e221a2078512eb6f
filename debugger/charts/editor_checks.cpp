#include "editor_checks.h"

#include "data_types.h"

const QStringList kRxChartCaptions = {QStringLiteral("ID"),
                                      QStringLiteral("原始类型"),
                                      QStringLiteral("类型"),
                                      QStringLiteral("纵坐标名称"),
                                      QStringLiteral("横坐标名称"),
                                      QStringLiteral("起始位置(X)"),
                                      QStringLiteral("起始位置(Y)"),
                                      QStringLiteral("宽度"),
                                      QStringLiteral("高度"),
                                      QString(),
                                      QString(),
                                      QStringLiteral("Y-T横轴")};

const QStringList kSeriesCaptions = {QStringLiteral("Name"),
                                     QStringLiteral("XID"),
                                     QStringLiteral("XItems"),
                                     QStringLiteral("XDataType"),
                                     QStringLiteral("XFormat"),
                                     QStringLiteral("YID"),
                                     QStringLiteral("YItems"),
                                     QStringLiteral("YDataType"),
                                     QStringLiteral("YFormat"),
                                     QStringLiteral("K"),
                                     QStringLiteral("B"),
                                     QStringLiteral("SeriesColor"),
                                     QString(),
                                     QString(),
                                     QStringLiteral("显示箭头数"),
                                     QStringLiteral("信号"),
                                     QString()};

namespace {

QString EmptyCellMessage(const QString& caption) {
    return QLatin1Char('"') + caption + QStringLiteral("\"字段不能为空!");
}

TCheckFailure AtCell(const QString& message, int row, int column) {
    return {message, TCheckFailure::Cell, row, column};
}

}  // namespace

bool IsIdentifierText(const QString& name) {
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != '_') return false;
    return true;
}

std::optional<TCheckFailure> CheckPageForm(const TPageFormValues& form) {
    const QString name = form.Name.trimmed();
    if (name.isEmpty()) return TCheckFailure{QStringLiteral("名称不能为空!"), TCheckFailure::Name};
    if (!IsIdentifierText(form.Name))
        return TCheckFailure{QStringLiteral("名称包含非法字符!"), TCheckFailure::Name};
    if (form.Rows.empty()) return TCheckFailure{QStringLiteral("请至少添加一个Chart!")};
    if (form.Width.trimmed().isEmpty())
        return TCheckFailure{QStringLiteral("宽度份数不能为空!"), TCheckFailure::Width};
    if (form.Height.trimmed().isEmpty())
        return TCheckFailure{QStringLiteral("高度份数不能为空!"), TCheckFailure::Height};
    if (form.NewPageMode && form.OtherCaptions.contains(form.Name))
        return TCheckFailure{QStringLiteral("页名称不能相同!"), TCheckFailure::Name};
    const int w = form.Width.toInt();
    const int h = form.Height.toInt();
    for (int r = 0; r < static_cast<int>(form.Rows.size()); ++r) {
        const QStringList& row = form.Rows[static_cast<size_t>(r)];
        for (int c = 2; c <= 8; ++c) {
            if (row.value(c).trimmed().isEmpty())
                return AtCell(EmptyCellMessage(kRxChartCaptions[c]), r, c);
            const int left = row.value(5).toInt();
            const int top = row.value(6).toInt();
            if (c == 5 && left >= w) return AtCell(QStringLiteral("起始位置(x)超出范围!"), r, c);
            if (c == 6 && top >= h) return AtCell(QStringLiteral("起始位置(y)超出范围!"), r, c);
            if (c == 7 && left + row.value(7).toInt() > w)
                return AtCell(QStringLiteral("Chart横坐标位置超出范围!"), r, c);
            if (c == 8 && top + row.value(8).toInt() > h)
                return AtCell(QStringLiteral("Chart纵坐标位置超出范围!"), r, c);
        }
    }
    return std::nullopt;
}

std::optional<QString> CheckPositionsFitType(const QString& type, const QString& positions) {
    const TDataType* t = FindDataType(type);
    if (!t) return std::nullopt;
    const int width = t->Width;
    if (positions.size() == width * 2 - 1) return std::nullopt;
    return QLatin1Char('"') + type + QStringLiteral("类型需要占用") + QString::number(width) +
           QStringLiteral("个字节!\"");
}

std::optional<TCheckFailure> CheckSeriesForm(const TSeriesFormValues& form) {
    if (form.BottomAxis.isEmpty())
        return TCheckFailure{QStringLiteral("横坐标不能为空!"), TCheckFailure::BottomAxis};
    if (form.LeftAxis.isEmpty())
        return TCheckFailure{QStringLiteral("纵坐标不能为空!"), TCheckFailure::LeftAxis};
    for (int r = 0; r < static_cast<int>(form.Rows.size()); ++r) {
        const QStringList& row = form.Rows[static_cast<size_t>(r)];
        for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}) {
            if (!form.IsXY && ((c >= 1 && c <= 4) || c == 14)) continue;
            if ((c == 6 || c == 7) && !row.value(kSignalColumn).isEmpty()) continue;
            if (row.value(c).isEmpty()) return AtCell(EmptyCellMessage(kSeriesCaptions[c]), r, c);
            if (c == 3 || c == 7) {
                if (auto message = CheckPositionsFitType(row.value(c), row.value(c - 1)))
                    return AtCell(*message, r, c);
            }
        }
    }
    return std::nullopt;
}

QString PadId(const QString& id) { return id.rightJustified(8, QLatin1Char('0')); }
