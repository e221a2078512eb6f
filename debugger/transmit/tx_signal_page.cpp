#include "tx_signal_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "signal_databases.h"

namespace dbc = korvex::dbc;
namespace tx = korvex::tx;

namespace {

QString Qt8(const std::string& text) { return QString::fromStdString(text); }

QString HexData(const std::vector<uint8_t>& data) {
    QStringList bytes;
    for (const uint8_t byte : data)
        bytes << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    return bytes.join(QLatin1Char(' ')).toUpper();
}

}  // namespace

const QStringList& GeneratorCaptions() {
    static const QStringList kCaptions = {QStringLiteral("固定"), QStringLiteral("计数器"),
                                          QStringLiteral("斜坡"), QStringLiteral("列表"),
                                          QStringLiteral("校验和")};
    return kCaptions;
}

void TSignalPageModel::Show(const dbc::Message* message, const TSignalValues& values,
                            const TSignalDatabases* databases,
                            const TSignalGenerators& generators) {
    beginResetModel();
    message_ = message;
    databases_ = databases;
    generation_ = databases != nullptr ? databases->Generation() : 0;
    rows_.clear();
    lastSent_.clear();
    const auto storedGenerator = [&](TRow& row) {
        for (const TStoredGenerator& generator : generators) {
            if (generator.Signal != row.Name) continue;
            row.GeneratorKind = generator.Kind;
            row.GeneratorParams = generator.Params;
        }
    };
    if (message == nullptr) {
        for (const auto& [name, value] : values) {
            TRow row{name, value, {}, {}, {}, {}, {}};
            storedGenerator(row);
            rows_.push_back(std::move(row));
        }
        // Generators of signals without a stored value are kept too.
        for (const TStoredGenerator& generator : generators) {
            if (std::none_of(rows_.begin(), rows_.end(),
                             [&](const TRow& row) { return row.Name == generator.Signal; })) {
                rows_.push_back(
                    {generator.Signal, {}, {}, generator.Kind, generator.Params, {}, {}});
            }
        }
    } else {
        for (const dbc::Signal& signal : message->signalList) {
            TRow row{Qt8(signal.name), {}, {}, {}, {}, {}, {}};
            const auto stored = std::find_if(values.begin(), values.end(),
                                             [&](const auto& v) { return v.first == row.Name; });
            row.Value = stored != values.end() ? stored->second : StartValueText(signal);
            // A stored value the database now refuses (its range changed) stays, and says so.
            const TSignalInput input = CheckSignalText(signal, row.Value);
            if (!input.Ok) row.Refusal = input.Reason;
            storedGenerator(row);
            BindGenerator(row, signal);
            rows_.push_back(std::move(row));
        }
    }
    UpdateActive();
    endResetModel();
}

void TSignalPageModel::BindGenerator(TRow& row, const dbc::Signal& signal) {
    row.Generator = {};
    row.GeneratorRefusal.clear();
    if (row.GeneratorKind.isEmpty()) return;
    const auto kind = tx::KindFromName(row.GeneratorKind.toStdString());
    if (!kind) {
        row.GeneratorRefusal = QStringLiteral("不认识的生成方式 %1").arg(row.GeneratorKind);
        return;
    }
    tx::GeneratorSettings settings;
    std::string reason;
    if (!tx::ParseSettings(signal, *kind, row.GeneratorParams.toStdString(), &settings, &reason)) {
        row.GeneratorRefusal = Qt8(reason);
        return;
    }
    row.Generator = tx::SignalGenerator(std::move(settings));
}

TSignalGenerators TSignalPageModel::Generators() const {
    TSignalGenerators generators;
    for (const TRow& row : rows_) {
        if (row.GeneratorKind.isEmpty() ||
            row.GeneratorKind == QLatin1String(tx::KindName(tx::GeneratorKind::kFixed))) {
            continue;
        }
        generators.append({row.Name, row.GeneratorKind, row.GeneratorParams});
    }
    return generators;
}

bool TSignalPageModel::SetGenerator(int row, const QString& kind, const QString& params,
                                    QString* why) {
    const dbc::Signal* signal = SignalOf(row);
    if (signal == nullptr) {
        *why = QStringLiteral("报文不在已加载的数据库中");
        return false;
    }
    TRow changed = rows_[static_cast<size_t>(row)];
    changed.GeneratorKind = kind;
    changed.GeneratorParams = params;
    BindGenerator(changed, *signal);
    if (!changed.GeneratorRefusal.isEmpty()) {
        *why = changed.GeneratorRefusal;
        return false;
    }
    // Kept as the settings read, every default written out.
    changed.GeneratorParams = Qt8(tx::FormatParams(changed.Generator.Settings()));
    rows_[static_cast<size_t>(row)] = std::move(changed);
    lastSent_.clear();
    UpdateActive();
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
    emit GeneratorsChanged();
    return true;
}

void TSignalPageModel::Sent(const TSignalFrame& sent, const std::vector<uint8_t>& data) {
    TSignalFrame frame = Frame();
    frame.KeepPositions(sent);
    for (size_t i = 0; i < rows_.size() && i < frame.Rows.size(); ++i)
        rows_[i].Generator = frame.Rows[i].Generator;
    lastSent_ = data;
    UpdateActive();
    emit dataChanged(index(0, kValue), index(rowCount() - 1, kRaw));
}

TSignalValues TSignalPageModel::Values() const {
    TSignalValues values;
    for (const TRow& row : rows_) values.append({row.Name, row.Value});
    return values;
}

const dbc::Message* TSignalPageModel::Message() const {
    if (databases_ != nullptr && databases_->Generation() != generation_) return nullptr;
    return message_;
}

const dbc::Signal* TSignalPageModel::SignalOf(int row) const {
    const dbc::Message* message = Message();
    if (message == nullptr || row < 0 || static_cast<size_t>(row) >= message->signalList.size()) {
        return nullptr;
    }
    return &message->signalList[static_cast<size_t>(row)];
}

TSignalFrame TSignalPageModel::Frame() const {
    TSignalFrame frame(Message());
    frame.Rows.reserve(rows_.size());
    for (const TRow& row : rows_)
        frame.Rows.push_back({row.Name, row.Value, row.GeneratorRefusal, row.Generator});
    return frame;
}

bool TSignalPageModel::Build(std::vector<uint8_t>* data, std::vector<bool>* active,
                             QString* why) const {
    return Frame().Build(data, active, why);
}

bool TSignalPageModel::Encode(std::vector<uint8_t>* data, QString* why) const {
    std::vector<bool> active;
    return Build(data, &active, why);
}

void TSignalPageModel::UpdateActive() {
    std::vector<uint8_t> data;
    QString why;
    Build(&data, &active_, &why);
}

bool TSignalPageModel::IsActive(int row) const {
    return row >= 0 && static_cast<size_t>(row) < active_.size() &&
           active_[static_cast<size_t>(row)];
}

int TSignalPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TSignalPageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TSignalPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TRow& row = rows_[static_cast<size_t>(index.row())];
    const dbc::Signal* signal = SignalOf(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case kName:
                    return row.Name;
                case kValue:
                    return row.Value;
                case kUnit:
                    return signal ? Qt8(signal->unit) : QString();
                case kRange:
                    if (signal == nullptr || !dbc::HasRange(*signal)) return QString();
                    return QStringLiteral("%1 … %2").arg(
                        Qt8(dbc::FormatPhysical(*signal, signal->minimum)),
                        Qt8(dbc::FormatPhysical(*signal, signal->maximum)));
                case kRaw: {
                    if (signal == nullptr) return QString();
                    const TSignalInput input = CheckSignalText(*signal, row.Value);
                    return input.Ok ? Qt8(dbc::FormatRaw(*signal, input.Bits)) : QString();
                }
                case kGenerator: {
                    const auto kind = tx::KindFromName(row.GeneratorKind.toStdString());
                    if (row.GeneratorKind.isEmpty() || kind == tx::GeneratorKind::kFixed) {
                        return GeneratorCaptions().front();
                    }
                    const QString caption =
                        kind ? GeneratorCaptions()[static_cast<int>(*kind)] : row.GeneratorKind;
                    return QStringLiteral("%1 %2").arg(caption, row.GeneratorParams);
                }
                default:
                    return {};
            }
        case Qt::ToolTipRole:
            if (index.column() == kGenerator) {
                return row.GeneratorRefusal.isEmpty()
                           ? QStringLiteral("双击设置每次发送时此信号的值如何生成")
                           : row.GeneratorRefusal;
            }
            if (!row.Refusal.isEmpty()) return row.Refusal;
            if (signal != nullptr && !dbc::FitsIn(*signal, Message()->size)) {
                return QStringLiteral("信号超出报文的 %1 字节：不发送").arg(Message()->size);
            }
            if (signal != nullptr && !IsActive(index.row())) {
                return QStringLiteral("多路复用器的当前值不选择此信号：不发送");
            }
            return signal ? Qt8(signal->comment) : QString();
        case Qt::ForegroundRole:
            // Red only for a value that cannot be sent (a stored one the database now refuses);
            // a refused edit left the cell's value as it was.
            if (index.column() == kValue && signal != nullptr &&
                !CheckSignalText(*signal, row.Value).Ok) {
                return QColor(Qt::red);
            }
            if (index.column() == kGenerator && !row.GeneratorRefusal.isEmpty()) {
                return QColor(Qt::red);
            }
            if (!IsActive(index.row())) {
                return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
            }
            return {};
        case ValueTextsRole: {
            QStringList texts;
            if (signal != nullptr) {
                for (const dbc::ValueEntry& entry : signal->values) texts << Qt8(entry.text);
            }
            return texts;
        }
        default:
            return {};
    }
}

bool TSignalPageModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kValue || role != Qt::EditRole) return false;
    const dbc::Signal* signal = SignalOf(index.row());
    if (signal == nullptr) return false;
    TRow& row = rows_[static_cast<size_t>(index.row())];
    const TSignalInput input = CheckSignalText(*signal, value.toString());
    if (!input.Ok) {
        row.Refusal = input.Reason;
        emit dataChanged(index, index);
        emit Refused(index.row(), input.Reason);
        return false;
    }
    row.Value = input.Shown;
    row.Refusal.clear();
    // The line shows what the next send takes until it has gone.
    lastSent_.clear();
    roundingNote_ = input.Rounded ? QStringLiteral("%1 取 %2（步长 %3）")
                                        .arg(row.Name, input.Shown,
                                             QString::number(std::fabs(signal->factor), 'g', 15))
                                  : QString();
    UpdateActive();
    // A switch's value changes which rows are in the frame.
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, kColumnCount - 1));
    emit ValuesChanged();
    return true;
}

Qt::ItemFlags TSignalPageModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kValue && SignalOf(index.row()) != nullptr) flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TSignalPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList kCaptions = {QStringLiteral("信号"),   QStringLiteral("值"),
                                          QStringLiteral("单位"),   QStringLiteral("范围"),
                                          QStringLiteral("原始值"), QStringLiteral("生成")};
    return section >= 0 && section < kCaptions.size() ? kCaptions[section] : QVariant();
}

TSignalValueValidator::TSignalValueValidator(const dbc::Signal& signal, QWidget* editor)
    : QValidator(editor), signal_(signal), editor_(editor) {}

QValidator::State TSignalValueValidator::validate(QString& input, int&) const {
    const TSignalInput checked = CheckSignalText(signal_, input);
    // The reason is the editor's tool tip, and its text turns red while it would be refused.
    editor_->setToolTip(checked.Reason);
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text,
                     checked.Ok ? QApplication::palette().color(QPalette::Text) : QColor(Qt::red));
    editor_->setPalette(palette);
    // Half-typed numbers ("-", "1e") must stay possible.
    return checked.Ok ? Acceptable : Intermediate;
}

QWidget* TSignalValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const auto* model = qobject_cast<const TSignalPageModel*>(index.model());
    if (model == nullptr || model->Message() == nullptr) return nullptr;
    const dbc::Signal& signal = model->Message()->signalList[static_cast<size_t>(index.row())];
    const QStringList texts = index.data(TSignalPageModel::ValueTextsRole).toStringList();
    if (!texts.isEmpty()) {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(texts);
        box->lineEdit()->setValidator(new TSignalValueValidator(signal, box));
        // Picking a text is the edit: it reaches the table at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto* self = const_cast<TSignalValueDelegate*>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    if (edit != nullptr) edit->setValidator(new TSignalValueValidator(signal, edit));
    return edit;
}

void TSignalValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->setEditText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TSignalValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
    QString text;
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        text = box->currentText();
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        text = edit->text();
    } else {
        return;
    }
    if (text == index.data(Qt::EditRole).toString()) return;
    model->setData(index, text, Qt::EditRole);
}

bool TSignalValueDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (event->type() == QEvent::FocusOut && editor != nullptr) {
        auto* box = qobject_cast<QComboBox*>(editor);
        auto* edit = box != nullptr ? box->lineEdit() : qobject_cast<QLineEdit*>(editor);
        auto* view = qobject_cast<QAbstractItemView*>(
            editor->parentWidget() ? editor->parentWidget()->parentWidget() : nullptr);
        // Focus moving within the editor (into the list of a combo box) is no leaving.
        const bool inside = editor->isAncestorOf(QApplication::focusWidget());
        if (edit != nullptr && !edit->hasAcceptableInput() && !inside && view != nullptr) {
            const QModelIndex index = view->indexAt(editor->geometry().center());
            if (index.isValid()) setModelData(editor, view->model(), index);
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

TSignalMessagePicker::TSignalMessagePicker(const TSignalDatabases& databases, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SignalMessagePicker"));
    setWindowTitle(QStringLiteral("从数据库报文新建"));
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("SignalMessageFilter"));
    filter_->setPlaceholderText(QStringLiteral("按名称或 ID 筛选"));
    filter_->setClearButtonEnabled(true);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("SignalMessageList"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("报文"), QStringLiteral("ID(16进制)"),
                            QStringLiteral("帧格式"), QStringLiteral("DLC"),
                            QStringLiteral("信号数"), QStringLiteral("数据库")});
    for (const auto& database : databases.List()) {
        if (!database->Loaded) continue;
        for (const dbc::Message& message : database->Database.messages()) {
            auto* item = new QTreeWidgetItem(list_);
            item->setText(0, Qt8(message.name));
            item->setText(1, QString::number(message.id, 16).toUpper());
            item->setText(2,
                          message.extended ? QStringLiteral("扩展帧") : QStringLiteral("标准帧"));
            item->setText(3, QString::number(message.size));
            item->setText(4, QString::number(message.signalList.size()));
            item->setText(5, database->FilePath);
            item->setData(0, Qt::UserRole, static_cast<qulonglong>(messages_.size()));
            messages_.push_back(&message);
            if (message.size > 8) {
                item->setDisabled(true);
                item->setToolTip(0, QStringLiteral("超过 8 字节的报文不能在经典 CAN 上发送"));
            }
        }
    }
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filter_);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    connect(filter_, &QLineEdit::textChanged, this, &TSignalMessagePicker::ApplyFilter);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Chosen() != nullptr) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (Chosen() != nullptr) accept();
    });
    resize(640, 400);
}

void TSignalMessagePicker::ApplyFilter(const QString& text) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        item->setHidden(!text.isEmpty() && !item->text(0).contains(text, Qt::CaseInsensitive) &&
                        !item->text(1).contains(text, Qt::CaseInsensitive));
    }
}

bool TSignalMessagePicker::Select(const QString& database, const QString& message) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->text(0) != message || item->text(5) != database || item->isDisabled()) continue;
        list_->setCurrentItem(item);
        return true;
    }
    return false;
}

const dbc::Message* TSignalMessagePicker::Chosen() const {
    const QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr || item->isDisabled() || item->isHidden()) return nullptr;
    return messages_[item->data(0, Qt::UserRole).toULongLong()];
}

QString TSignalMessagePicker::ChosenDatabase() const {
    return Chosen() != nullptr ? list_->currentItem()->text(5) : QString();
}

TSignalGeneratorDialog::TSignalGeneratorDialog(const dbc::Signal& signal, const QString& kind,
                                               const QString& params, QWidget* parent)
    : QDialog(parent), signal_(signal), startKind_(kind), startParams_(params) {
    setObjectName(QStringLiteral("SignalGeneratorDialog"));
    setWindowTitle(QStringLiteral("生成 %1").arg(Qt8(signal.name)));
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("cxGeneratorKind"));
    kind_->addItems(GeneratorCaptions());
    params_ = new QLineEdit(this);
    params_->setObjectName(QStringLiteral("cxGeneratorParams"));
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("cxGeneratorHint"));
    hint_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kind_);
    layout->addWidget(params_);
    layout->addWidget(hint_);
    layout->addWidget(buttons);
    const auto stored = tx::KindFromName(kind.toStdString());
    kind_->setCurrentIndex(stored ? static_cast<int>(*stored) : 0);
    FollowKind(kind_->currentIndex());
    connect(kind_, &QComboBox::currentIndexChanged, this, &TSignalGeneratorDialog::FollowKind);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSignalGeneratorDialog::Check);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(420, 0);
}

QString TSignalGeneratorDialog::Kind() const {
    return QLatin1String(tx::KindName(static_cast<tx::GeneratorKind>(kind_->currentIndex())));
}

QString TSignalGeneratorDialog::Params() const { return params_->text().trimmed(); }

void TSignalGeneratorDialog::FollowKind(int index) {
    const auto kind = static_cast<tx::GeneratorKind>(index);
    // The kind it had keeps its settings; another starts from the signal's defaults.
    params_->setText(Kind() == startKind_
                         ? startParams_
                         : Qt8(tx::FormatParams(tx::DefaultSettings(signal_, kind))));
    params_->setEnabled(kind != tx::GeneratorKind::kFixed);
    static const char* const kForms[] = {
        "每次发送输入的值", "原始值 min、min+step … max，再回到 min：step=1;min=0;max=15",
        "物理值从 from 按 step 到 to 再返回：from=0;to=100;step=1",
        "依次发送的值（数值或值表文本），以 | 分隔：values=0|1|2",
        "报文其余字节的校验和，algo=crc8（SAE J1850；start、xor 为初值与结果异或，id 为先行的"
        "数据 ID）、sum 或 xor：algo=crc8;start=0xFF;xor=0xFF;id=0x12"};
    hint_->setText(QString::fromUtf8(kForms[index]));
}

void TSignalGeneratorDialog::Check() {
    const auto kind = static_cast<tx::GeneratorKind>(kind_->currentIndex());
    tx::GeneratorSettings settings;
    std::string reason;
    if (kind != tx::GeneratorKind::kFixed &&
        !tx::ParseSettings(signal_, kind, Params().toStdString(), &settings, &reason)) {
        hint_->setText(Qt8(reason));
        return;
    }
    accept();
}

TSignalPageView::TSignalPageView(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name + QStringLiteral("Signals"));
    header_ = new QLabel(this);
    header_->setObjectName(name + QStringLiteral("Message"));
    header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    model_ = new TSignalPageModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(name + QStringLiteral("TableView"));
    table_->setModel(model_);
    table_->setItemDelegate(new TSignalValueDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    table_->verticalHeader()->setDefaultSectionSize(20);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(TSignalPageModel::kName, 160);
    table_->setColumnWidth(TSignalPageModel::kValue, 120);
    table_->setColumnWidth(TSignalPageModel::kUnit, 60);
    table_->setColumnWidth(TSignalPageModel::kRange, 140);
    table_->setColumnWidth(TSignalPageModel::kRaw, 100);
    status_ = new QLabel(this);
    status_->setObjectName(name + QStringLiteral("Status"));
    status_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(header_);
    layout->addWidget(table_, 1);
    layout->addWidget(status_);
    connect(model_, &TSignalPageModel::Refused, this, [this](int row, const QString& reason) {
        status_->setText(
            QStringLiteral("%1 未取值：%2")
                .arg(model_->data(model_->index(row, TSignalPageModel::kName), Qt::DisplayRole)
                         .toString(),
                     reason));
    });
    connect(model_, &TSignalPageModel::ValuesChanged, this, [this] { Refresh({}); });
    connect(model_, &TSignalPageModel::GeneratorsChanged, this, [this] { Refresh({}); });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == TSignalPageModel::kGenerator) EditGenerator(index.row());
    });
}

TSignalGeneratorDialog* TSignalPageView::EditGenerator(int row) {
    const dbc::Message* message = model_->Message();
    if (message == nullptr || row < 0 || static_cast<size_t>(row) >= message->signalList.size()) {
        return nullptr;
    }
    const TSignalGenerators stored = model_->Generators();
    const QString name = Qt8(message->signalList[static_cast<size_t>(row)].name);
    QString kind;
    QString params;
    for (const TStoredGenerator& generator : stored) {
        if (generator.Signal != name) continue;
        kind = generator.Kind;
        params = generator.Params;
    }
    auto* dialog = new TSignalGeneratorDialog(message->signalList[static_cast<size_t>(row)], kind,
                                              params, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, row, name] {
        // The rows may have changed while it was open.
        if (model_->data(model_->index(row, TSignalPageModel::kName), Qt::DisplayRole) != name) {
            return;
        }
        QString why;
        if (!model_->SetGenerator(row, dialog->Kind(), dialog->Params(), &why)) {
            status_->setText(QStringLiteral("%1 未设置生成：%2").arg(name, why));
        }
    });
    dialog->open();
    return dialog;
}

void TSignalPageView::Refresh(const QString& missing) {
    const dbc::Message* message = model_->Message();
    if (message == nullptr) {
        header_->setText(missing);
        status_->setText(QStringLiteral("不能发送：%1").arg(missing));
        return;
    }
    std::vector<uint8_t> data;
    QString why;
    const bool ok = model_->Encode(&data, &why);
    // Once sent, the line shows what went out: counters and checksums as the bus saw them.
    if (!model_->LastSent().empty()) data = model_->LastSent();
    header_->setText(
        QStringLiteral("%1   ID %2   %3   DLC %4   数据 %5")
            .arg(Qt8(message->name), QString::number(message->id, 16).toUpper(),
                 message->extended ? QStringLiteral("扩展帧") : QStringLiteral("标准帧"),
                 QString::number(message->size),
                 ok || !model_->LastSent().empty() ? HexData(data) : QStringLiteral("—")));
    status_->setText(ok ? model_->RoundingNote() : QStringLiteral("不能发送：%1").arg(why));
}
