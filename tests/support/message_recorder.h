#pragma once

#include <QMessageBox>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "message_box.h"

namespace korvex::test {

// Answers every message box of the program under test and remembers what it was shown.
class MessageRecorder {
public:
    MessageRecorder() {
        previous_ = korvex::ui::SetMessageHandler([this](const korvex::ui::MessageRequest& r) {
            if (!failNext.isEmpty()) {
                const std::string what = failNext.toStdString();
                failNext.clear();
                throw std::runtime_error(what);
            }
            shown.push_back(r);
            if (whileShown) whileShown(r);
            if (answers.empty()) return QMessageBox::Ok;
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~MessageRecorder() { korvex::ui::SetMessageHandler(std::move(previous_)); }

    std::vector<korvex::ui::MessageRequest> shown;
    std::deque<QMessageBox::StandardButton> answers;
    // When set, the next box fails with this text instead of being shown, as any call inside a
    // handler may fail.
    QString failNext;
    // Runs where the real box would be on screen, as its modal loop would.
    std::function<void(const korvex::ui::MessageRequest&)> whileShown;

private:
    korvex::ui::MessageHandler previous_;
};

}  // namespace korvex::test
