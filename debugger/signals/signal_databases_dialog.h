#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TSignalDatabases;

// "数据库": the imported files in their load order, each with its message and signal counts,
// the lines that could not be read and how it stands against its file; remove, move up and down
// (the first file that describes a message decodes it), read again, import. It follows the list
// as it changes, whoever changes it.
class TSignalDatabasesDialog : public QDialog {
    Q_OBJECT

public:
    enum Column { kFile, kMessages, kSignals, kIssues, kState, kColumnCount };

    // import: what "导入…" does (the file dialog and its questions); reload: what "重新载入"
    // does with the file at an index (reading it and saying what could not be read).
    TSignalDatabasesDialog(TSignalDatabases& databases, std::function<void()> import,
                           std::function<void(int)> reload, QWidget* parent);

    QTreeWidget* List() const { return list_; }
    int CurrentIndex() const;
    void SetCurrentIndex(int index);

    void RemoveClick();
    void MoveUpClick();
    void MoveDownClick();
    void ReloadClick();

private:
    void Fill();
    void FollowCurrent();
    void Move(int step);

    TSignalDatabases& databases_;
    std::function<void()> import_;
    std::function<void(int)> reload_;
    QTreeWidget* list_;
    QLabel* note_;
    QPushButton* remove_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* reloadButton_;
};
