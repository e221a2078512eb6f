#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QValidator>
#include <cstdint>
#include <vector>

#include "codec.h"
#include "database.h"
#include "reader.h"
#include "signal_frame.h"
#include "signal_generators.h"
#include "tx_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTreeWidget;
class TSignalDatabases;

// The captions of the generator kinds, in korvex::tx::GeneratorKind's order: "固定", "计数器",
// "斜坡", "列表", "校验和".
const QStringList& GeneratorCaptions();

// The rows of a page made from a database message: one per signal, its physical value editable
// (a number or a value-table text), each checked against the signal before it is taken. The
// frame is encoded from these values whenever it is asked for, so it always carries what the
// table shows. Without a message (its database is not loaded) the rows are the stored values,
// kept as they are, and nothing can be encoded.
//
// A signal may send something else than its value at each send (korvex::tx): a counter, a ramp
// or a list moves on only when the frame was sent (Sent), and a checksum is worked out over the
// frame once every other signal is in it.
class TSignalPageModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kName, kValue, kUnit, kRange, kRaw, kGenerator, kColumnCount };
    // The value-table texts of a row's signal, for the value editor.
    static constexpr int ValueTextsRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // Shows the message's signals with the given values; a signal without one starts with its
    // start value. message may be nullptr: the values are shown as stored. When the message
    // lies in databases, the page lets go of it as soon as that list changes (its messages may
    // be gone) and shows the values as stored until it is shown again.
    // The generators are kept by signal name; one the signal now refuses stays, and says so.
    void Show(const korvex::dbc::Message* message, const TSignalValues& values,
              const TSignalDatabases* databases = nullptr,
              const TSignalGenerators& generators = {});
    // nullptr when there is none, or the list it lay in has changed since.
    const korvex::dbc::Message* Message() const;
    TSignalValues Values() const;
    // The rows that do not send their value, as the store keeps them.
    TSignalGenerators Generators() const;
    // What the row's signal sends from now on: kind a korvex::tx kind name ("fixed": its value),
    // params its settings text. False, with the reason, when the signal cannot take them.
    bool SetGenerator(int row, const QString& kind, const QString& params, QString* why);
    // The sending thread sent the frame: the generators stand where its copy of them stands.
    void Sent(const TSignalFrame& sent, const std::vector<uint8_t>& data);
    // The frame as the rows build it now, over the shown message.
    TSignalFrame Frame() const;
    // Empty until a frame was sent since the message was shown.
    const std::vector<uint8_t>& LastSent() const { return lastSent_; }

    // Whether the row's signal is in the frame: its multiplexor's value selects it.
    bool IsActive(int row) const;
    // The frame's data bytes (the message's size) from the current values and what the
    // generators give for the coming send, checksums last; nothing moves on. False, with the
    // reason, when there is no message or a value of a signal in the frame is refused.
    bool Encode(std::vector<uint8_t>* data, QString* why) const;
    // The refusal of the row's last edit, empty when it was taken.
    QString Refusal(int row) const { return rows_[static_cast<size_t>(row)].Refusal; }
    // What the last edit taken sent instead of the number typed ("转向角 取 123.45（步长 0.05）");
    // empty when it was sent as typed.
    QString RoundingNote() const { return roundingNote_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A value the signal refuses leaves the cell as it was; Refused says why.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A value was taken: the frame has changed.
    void ValuesChanged();
    // A row's generator was set: the frame has changed.
    void GeneratorsChanged();
    void Refused(int row, const QString& reason);

private:
    struct TRow {
        QString Name;
        QString Value;
        QString Refusal;
        // The generator as stored ("" or "fixed": the value), and why the signal refuses it.
        QString GeneratorKind;
        QString GeneratorParams;
        QString GeneratorRefusal;
        korvex::tx::SignalGenerator Generator;
    };
    // Reads the row's stored generator against its signal.
    void BindGenerator(TRow& row, const korvex::dbc::Signal& signal);
    const korvex::dbc::Signal* SignalOf(int row) const;
    // The frame built so far in multiplexor order; active[i]: signal i was written.
    bool Build(std::vector<uint8_t>* data, std::vector<bool>* active, QString* why) const;
    void UpdateActive();

    const korvex::dbc::Message* message_ = nullptr;
    const TSignalDatabases* databases_ = nullptr;
    uint64_t generation_ = 0;
    std::vector<TRow> rows_;
    std::vector<bool> active_;
    QString roundingNote_;
    std::vector<uint8_t> lastSent_;
};

// Checks what is typed against the row's signal as it is typed: a text the signal refuses is
// Intermediate, so the editor does not take it, and the editor's tool tip says why.
class TSignalValueValidator : public QValidator {
    Q_OBJECT

public:
    TSignalValueValidator(const korvex::dbc::Signal& signal, QWidget* editor);
    State validate(QString& input, int& pos) const override;

private:
    const korvex::dbc::Signal& signal_;
    QWidget* editor_;
};

// Value editors: a line edit, or for a signal with a value table an editable list of its texts.
class TSignalValueDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

protected:
    // An editor left with a refused text closes without taking it; the table is still told, so
    // that it says why.
    bool eventFilter(QObject* object, QEvent* event) override;
};

// The message a new page is made from: every message of the loaded databases with its name,
// ID, format, length and database; messages longer than a classic frame cannot be chosen.
class TSignalMessagePicker : public QDialog {
    Q_OBJECT

public:
    TSignalMessagePicker(const TSignalDatabases& databases, QWidget* parent);

    // Selects the message's line; false when it is not in the list or cannot be chosen.
    bool Select(const QString& database, const QString& message);
    // The chosen message; nullptr when none is selected.
    const korvex::dbc::Message* Chosen() const;
    QString ChosenDatabase() const;

    QLineEdit* Filter() const { return filter_; }
    QTreeWidget* List() const { return list_; }

private:
    void ApplyFilter(const QString& text);

    QLineEdit* filter_;
    QTreeWidget* list_;
    std::vector<const korvex::dbc::Message*> messages_;
};

// What a signal sends at each send: its kind (cxGeneratorKind) and settings (cxGeneratorParams,
// "step=1;min=0;max=15"), refused settings named below them (cxGeneratorHint) and the dialog
// left open.
class TSignalGeneratorDialog : public QDialog {
    Q_OBJECT

public:
    TSignalGeneratorDialog(const korvex::dbc::Signal& signal, const QString& kind,
                           const QString& params, QWidget* parent);

    // The korvex::tx kind name chosen.
    QString Kind() const;
    QString Params() const;
    QComboBox* KindBox() const { return kind_; }
    QLineEdit* ParamsEdit() const { return params_; }
    QLabel* Hint() const { return hint_; }

private:
    void FollowKind(int index);
    void Check();

    korvex::dbc::Signal signal_;
    QString startKind_;
    QString startParams_;
    QComboBox* kind_;
    QLineEdit* params_;
    QLabel* hint_;
};

// What a page made from a database message shows: the message line, its signal table and the
// last refusal or the reason nothing can be sent.
class TSignalPageView : public QWidget {
    Q_OBJECT

public:
    TSignalPageView(const QString& name, QWidget* parent);

    TSignalPageModel* Model() const { return model_; }
    QTableView* Table() const { return table_; }
    QLabel* Header() const { return header_; }
    QLabel* Status() const { return status_; }

    // Shows the message line (name, ID, format, length and the data last sent, or before any
    // send the data the values give) or, without a message, why the page cannot send.
    void Refresh(const QString& missing);
    // Opens the generator dialog of the row (a double click on its "生成" cell); what it takes
    // goes to the model. nullptr without a message.
    TSignalGeneratorDialog* EditGenerator(int row);

    // The databases' generation the model's message was found in; none yet at first.
    uint64_t BoundGeneration = UINT64_MAX;

private:
    TSignalPageModel* model_;
    QTableView* table_;
    QLabel* header_;
    QLabel* status_;
};
