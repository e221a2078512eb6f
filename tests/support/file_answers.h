#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "file_dialog.h"

namespace korvex::test {

// Answers the program's file dialogs with the choices queued, and cancels when none is left;
// remembers what each dialog asked.
class FileAnswers {
public:
    FileAnswers() {
        previous_ = korvex::ui::SetFileHandler([this](const korvex::ui::FileRequest& request) {
            asked.push_back(request);
            if (answers.empty()) return std::optional<korvex::ui::FileChoice>();
            const korvex::ui::FileChoice answer = answers.front();
            answers.pop_front();
            return std::optional<korvex::ui::FileChoice>(answer);
        });
    }
    ~FileAnswers() { korvex::ui::SetFileHandler(std::move(previous_)); }
    FileAnswers(const FileAnswers&) = delete;
    FileAnswers& operator=(const FileAnswers&) = delete;

    std::vector<korvex::ui::FileRequest> asked;
    std::deque<korvex::ui::FileChoice> answers;

private:
    korvex::ui::FileHandler previous_;
};

}  // namespace korvex::test
