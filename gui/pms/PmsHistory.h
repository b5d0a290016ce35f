// The last requests of the PMS and their answers, as the link window lists them. The history
// lives with the runner from its start, so that the window shows what came before it was opened.
// Only the record type, the room, the status and the text are kept: never card data ($1..$9).
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <deque>

namespace pardova::pms {
class PmsRunner;
struct Record;
}  // namespace pardova::pms

namespace pardova {

struct PmsExchange {
    QDateTime time;  // when the answer went to the link
    QString record;  // the request's record type: KR, KM, KD, KZ
    QString room;    // RN of the request (of the answer for a KZ)
    QString status;  // AS of the answer
    QString text;    // CT of the answer
};

// What the list keeps of one request and its answer.
PmsExchange ExchangeOf(const pms::Record &request, const pms::Record &answer, const QDateTime &time);

class PmsHistory : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kKept = 100;

    // The runner's history, made (as the runner's child) when first asked for.
    static PmsHistory *of(pms::PmsRunner *runner);

    // Oldest first, at most kKept.
    const std::deque<PmsExchange> &exchanges() const { return exchanges_; }

Q_SIGNALS:
    // A request was answered: it is the last of exchanges().
    void added();

private:
    explicit PmsHistory(pms::PmsRunner *runner);

    std::deque<PmsExchange> exchanges_;
};

}  // namespace pardova
