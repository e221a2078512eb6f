#include "edittxfrm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "application.h"
#include "data_types.h"
#include "message_box.h"
#include "tx_table.h"

namespace {

const QString kWarning = QStringLiteral("警告");
const QString kNameMask = QStringLiteral("[^~^!@&$\\-]+");
const QString kIdMask = QStringLiteral("(\\d|[a-f]|[A-F]){1,8}");
const QString kPositionMask = QStringLiteral("([0-7][,]){0,7}[0-7]");
const QStringList kGroupCaptions = {QStringLiteral("名称"), QStringLiteral("类型"),
                                    QStringLiteral("占用字节")};
// A stored row has a Data column for each of at most this many groups.
constexpr size_t kMaxDataGroups = 8;
// "Tx" + this name is the add tab's own name.
const QString kReservedName = QStringLiteral("New");

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

TTxPageProblem CheckTxPageInput(const TTxPageInput& input) {
    TTxPageProblem problem;
    problem.FocusName = true;
    if (input.Name.trimmed().isEmpty()) {
        problem.Message = QStringLiteral("名称不能为空!");
        return problem;
    }
    for (const QChar c : input.Name) {
        if (!c.isLetter() && !c.isDigit() && c != QLatin1Char('_')) {
            problem.Message = QStringLiteral("名称包含非法字符!");
            return problem;
        }
    }
    if (input.IsNewPage &&
        (input.TakenCaptions.contains(input.Name) || input.Name == kReservedName)) {
        problem.Message = QStringLiteral("页名称不能相同!");
        return problem;
    }
    problem.FocusName = false;
    for (int row = 0; row < static_cast<int>(input.Groups.size()); ++row) {
        const auto& group = input.Groups[static_cast<size_t>(row)];
        for (int column = 0; column < 3; ++column) {
            if (!group[column].isEmpty()) continue;
            problem.Message = Quoted(kGroupCaptions[column]) + QStringLiteral("字段不能为空!");
            problem.Row = row;
            problem.Column = column;
            return problem;
        }
        const QString& type = group[1];
        const qsizetype length = group[2].size();
        QString message;
        if (type == QLatin1String("float")) {
            if (length != 7) message = QStringLiteral("float类型需要占用4个字节!");
        } else if (type == QLatin1String("double")) {
            if (length != 15) message = QStringLiteral("double类型需要占用8个字节!");
        } else {
            const int bits = type.mid(1).toInt();
            if (length != bits / 8 * 2 - 1) {
                message = type + QStringLiteral("类型需要占用") + QString::number(bits / 8) +
                          QStringLiteral("个字节!");
            }
        }
        if (!message.isEmpty()) {
            problem.Message = Quoted(message);
            problem.Row = row;
            problem.Column = 2;
            return problem;
        }
    }
    if (input.Groups.size() > kMaxDataGroups) {
        problem.Message = QStringLiteral("数据组不能超过8个!");
        problem.Row = static_cast<int>(kMaxDataGroups);
        problem.Column = 0;
    }
    return problem;
}

TEditTxForm::TEditTxForm(const TTxPage& page, QStringList takenCaptions, QWidget* parent)
    : QDialog(parent), takenCaptions_(std::move(takenCaptions)) {
    setObjectName(QStringLiteral("EditTxForm"));
    setWindowTitle(QStringLiteral("增加发送属性"));
    setModal(true);
    setFixedSize(477, 254);

    cxTextEditName = new QLineEdit(this);
    cxTextEditName->setObjectName(QStringLiteral("cxTextEditName"));
    cxTextEditName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(kNameMask), cxTextEditName));
    cxTextEditID = new QLineEdit(this);
    cxTextEditID->setObjectName(QStringLiteral("cxTextEditID"));
    cxTextEditID->setValidator(
        new QRegularExpressionValidator(QRegularExpression(kIdMask), cxTextEditID));

    cxGridTxConfig1 = new TTxGrid(QStringLiteral("cxGridTxConfig1TableView1"), this);
    QStringList types;
    for (const TDataType& type : DataTypes()) types << QString::fromLatin1(type.Name);
    cxGridTxConfig1->SetColumns({
        {"", kGroupCaptions[0], 150, TTxColumnKind::Text, kNameMask, {}, {}},
        {"", kGroupCaptions[1], 100, TTxColumnKind::List, {}, types, {}},
        {"", kGroupCaptions[2], 150, TTxColumnKind::Text, kPositionMask, {}, {}},
    });
    cxGridTxConfig1->View()->setEditTriggers(QAbstractItemView::AllEditTriggers);
    cxGridTxConfig1->View()->EnterMovesToNextCell = true;

    cxButtonSave = new QPushButton(QStringLiteral("确      定"), this);
    cxButtonSave->setObjectName(QStringLiteral("cxButtonSave"));
    cxButtonSave->setDefault(true);
    cxButtonDelete = new QPushButton(QStringLiteral("删除页面"), this);
    cxButtonDelete->setObjectName(QStringLiteral("cxButtonDelete"));
    cxButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    cxButtonCancel->setObjectName(QStringLiteral("cxButtonCancel"));

    auto* fields = new QHBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("页名称："), this));
    fields->addWidget(cxTextEditName, 1);
    fields->addWidget(new QLabel(QStringLiteral("ID："), this));
    fields->addWidget(cxTextEditID, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButtonSave);
    buttons->addWidget(cxButtonDelete);
    buttons->addWidget(cxButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(cxGridTxConfig1, 1);
    layout->addLayout(buttons);

    korvex::ui::ConnectHandler(cxButtonSave, &QPushButton::clicked, this,
                               &TEditTxForm::cxButtonSaveClick);
    korvex::ui::ConnectHandler(cxButtonDelete, &QPushButton::clicked, this,
                               &TEditTxForm::cxButtonDeleteClick);
    connect(cxButtonCancel, &QPushButton::clicked, this, &TEditTxForm::cxButtonCancelClick);
    SetPage(page);
}

TEditTxForm::~TEditTxForm() = default;

void TEditTxForm::SetPage(const TTxPage& page) {
    page_ = page;
    TTxTableModel* groups = cxGridTxConfig1->Model();
    groups->Clear();
    IsNewPage = page.ID == -1;
    cxTextEditName->setEnabled(IsNewPage);
    cxButtonDelete->setVisible(!IsNewPage);
    cxTextEditName->setText(page.Name);
    cxTextEditID->setText(page.MsgID);
    // A page made from a database message takes its ID and fields from the message.
    cxTextEditID->setEnabled(!page.FromMessage());
    cxGridTxConfig1->setVisible(!page.FromMessage());
    for (const TDataGroup& group : page.Groups) {
        const int row = groups->InsertRow(-1);
        groups->SetCell(row, 0, group.Name);
        groups->SetCell(row, 1, group.TypeName);
        groups->SetCell(row, 2, ListToStr(group.Positions));
    }
}

void TEditTxForm::cxButtonSaveClick() {
    cxGridTxConfig1->View()->CommitEdit();
    TTxPageInput input;
    input.Name = cxTextEditName->text();
    input.IsNewPage = IsNewPage;
    input.TakenCaptions = takenCaptions_;
    const TTxTableModel* groupTable = cxGridTxConfig1->Model();
    for (int row = 0; row < groupTable->rowCount(); ++row) {
        input.Groups.push_back(
            {groupTable->Cell(row, 0), groupTable->Cell(row, 1), groupTable->Cell(row, 2)});
    }
    const TTxPageProblem problem = CheckTxPageInput(input);
    if (!problem.Message.isEmpty()) {
        korvex::ui::ShowMessage(this, kWarning, problem.Message, QMessageBox::Information);
        if (problem.FocusName) {
            cxTextEditName->setFocus();
        } else {
            cxGridTxConfig1->View()->setCurrentIndex(
                groupTable->index(problem.Row, problem.Column));
            cxGridTxConfig1->View()->setFocus();
        }
        return;
    }

    TTxPage edited = page_;
    edited.Name = input.Name;
    edited.MsgID = cxTextEditID->text();
    edited.Groups.clear();
    for (const auto& group : input.Groups) {
        edited.Groups << TDataGroup{StrToList(group[2]), group[1], group[0]};
    }
    Apply(edited);
    IsNewPage = false;
    accept();
}

void TEditTxForm::cxButtonDeleteClick() {
    if (korvex::ui::ShowMessage(this, kWarning, QStringLiteral("确定删除该页面？"),
                                QMessageBox::Information,
                                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        return;
    }
    Delete();
    IsNewPage = false;
    accept();
}

void TEditTxForm::cxButtonCancelClick() { reject(); }
