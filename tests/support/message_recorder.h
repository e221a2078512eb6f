#pragma once

#include <QMessageBox>
#include <deque>
#include <vector>

#include "message_box.h"

namespace korvex::test {

// Answers every message box of the program under test and remembers what it was shown.
class MessageRecorder {
public:
    MessageRecorder() {
        previous_ = korvex::ui::SetMessageHandler([this](const korvex::ui::MessageRequest& r) {
            shown.push_back(r);
            if (answers.empty()) return QMessageBox::Ok;
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~MessageRecorder() { korvex::ui::SetMessageHandler(std::move(previous_)); }

    std::vector<korvex::ui::MessageRequest> shown;
    std::deque<QMessageBox::StandardButton> answers;

private:
    korvex::ui::MessageHandler previous_;
};

}  // namespace korvex::test
