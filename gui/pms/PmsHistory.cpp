/*
 * Keeps a bounded log of answered PMS requests for one runner. of() finds or creates a single
 * history as the runner's direct child. The constructor hooks the runner's answered signal. Each
 * answer becomes a row through ExchangeOf, is appended and trimmed to kKept, and only then is
 * added() emitted, so listeners can read back() at once.
 */
#include "gui/pms/PmsHistory.h"

#include "app/pms/PmsRunner.h"

namespace pardova {

namespace {
QString text(const std::string &value) {
    return QString::fromStdString(value);
}
}  // namespace

PmsExchange ExchangeOf(const pms::Record &request, const pms::Record &answer, const QDateTime &time) {
    const std::string *room = request.field("RN");
    // The request's room wins. When it is absent or empty the answer's RN is used instead, and
    // when both are absent the room stays empty.
    if (!room || room->empty()) room = answer.field("RN");
    return {time, text(request.type), room ? text(*room) : QString(), text(answer.value("AS")),
            text(answer.value("CT"))};
}

PmsHistory *PmsHistory::of(pms::PmsRunner *runner) {
    if (!runner) return nullptr;
    if (auto *history = runner->findChild<PmsHistory *>(QString(), Qt::FindDirectChildrenOnly)) return history;
    return new PmsHistory(runner);
}

PmsHistory::PmsHistory(pms::PmsRunner *runner) : QObject(runner) {
    setObjectName(QStringLiteral("qt_pms_history"));
    connect(runner, &pms::PmsRunner::answered, this, [this](const pms::Record &request, const pms::Record &answer) {
        exchanges_.push_back(ExchangeOf(request, answer, QDateTime::currentDateTime()));
        // Trimming comes before added(), so a listener never sees more than kKept exchanges; the
        // front is the oldest.
        while (exchanges_.size() > kKept)
            exchanges_.pop_front();
        Q_EMIT added();
    });
}

}  // namespace pardova
