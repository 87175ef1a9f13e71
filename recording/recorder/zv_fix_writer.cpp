#include "recording/recorder/zv_fix_writer.h"

#include <mutex>
#include <optional>
#include <vector>

#include "foundation/db/ms_database.h"
#include "foundation/db/ms_mts_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_point.h"
#include "platform/runtime/notification_center.h"
#include "recording/recorder/zv_track_loss_mark.h"

namespace {

struct FixWriterPoint {
    ZvRunPoint copy;
    std::shared_ptr<ZvRunPoint> target;
};

struct FixWriterBatch {
    std::optional<ZVRunModel> row;
    std::vector<FixWriterPoint> points;
    bool written = false;
};

// The batch in one transaction of its own, so that the outcome of the
// commit is known here: true only when every row is in the file.
bool writeFixBatch(MSDatabase* db, FixWriterBatch& batch) {
    if (!db || !db->beginTransaction()) return false;
    bool ok = true;
    if (batch.row) ok = ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, *batch.row, batch.row->localRunnerID);
    for (auto& p : batch.points) {
        if (!ok) break;
        ok = ZvRunPointTable::insertZvRunPoint(p.copy, db);
    }
    if (ok && db->commit()) return true;
    if (db->inTransaction()) db->rollback();
    for (auto& p : batch.points) p.copy.locationId.reset();
    return false;
}

}  // namespace

struct ZVFixWriter::State {
    std::mutex mutex;
    FixWriterBatch pending;
    bool queued = false;
    bool failing = false;       // the last write failed (main thread's view)
    std::size_t unwritten = 0;  // point rows handed in and not yet stored
    // The record's loss mark (database queue only): raised while rows are
    // kept, lowered when they are written unless an earlier process raised it.
    std::optional<double> markedRecord;
    bool markWasUp = false;
    bool markRaised = false;

    void followLossMark(MSDatabase* db, const FixWriterBatch& batch) {
        if (!db || !batch.row || !batch.row->localRunnerID) return;
        const double id = *batch.row->localRunnerID;
        const std::string& path = db->databasePath();
        if (markedRecord != id) {
            markedRecord = id;
            markWasUp = ZVTrackLossMark::arm(path, id);
            markRaised = false;
        }
        if (!batch.written && !markRaised) {
            ZVTrackLossMark::set(path, id, true);
            markRaised = true;
        } else if (batch.written && markRaised) {
            ZVTrackLossMark::set(path, id, markWasUp);
            markRaised = false;
        }
    }
};

ZVFixWriter::ZVFixWriter(std::shared_ptr<MSMTSDB> db) : db_(std::move(db)), state_(std::make_shared<State>()) {}

ZVFixWriter::~ZVFixWriter() = default;

void ZVFixWriter::write(const ZVRunModel& record, const std::shared_ptr<ZvRunPoint>& point) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->pending.row) {
            *state_->pending.row = record;
        } else {
            state_->pending.row.emplace(record);
        }
        state_->pending.points.push_back({*point, point});
        ++state_->unwritten;
    }
    queue();
}

void ZVFixWriter::retry() { queue(); }

void ZVFixWriter::queue() {
    if (!db_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->queued || (!state_->pending.row && state_->pending.points.empty())) return;
        state_->queued = true;
    }
    auto batch = std::make_shared<FixWriterBatch>();
    // The job takes what is pending when it runs, so fixes that come while
    // the worker is busy join it.
    db_->inAsyncMainDatabase(
        [state = state_, batch](MSDatabase* db) {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                std::swap(*batch, state->pending);
                state->queued = false;
            }
            batch->written = writeFixBatch(db, *batch);
            state->followLossMark(db, *batch);
            if (batch->written) return;
            // Kept, ahead of what came since; a newer record row wins.
            std::lock_guard<std::mutex> lock(state->mutex);
            auto& pending = state->pending;
            if (!pending.row) pending.row = std::move(batch->row);
            batch->points.insert(batch->points.end(), std::make_move_iterator(pending.points.begin()),
                                 std::make_move_iterator(pending.points.end()));
            pending.points = std::move(batch->points);
            batch->points.clear();
        },
        [state = state_, batch] {
            auto& centre = platform::NotificationCenter::defaultCenter();
            if (!batch->written) {
                std::size_t unwritten;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    unwritten = state->unwritten;
                }
                // Once per stretch of failures: the rows are retried with every fix.
                if (!state->failing) {
                    state->failing = true;
                    MSLOG_ERROR("track rows could not be stored; %@ rows are kept to be written later",
                                Json(static_cast<std::int64_t>(unwritten)));
                    centre.post(NTF_MGR_RUN_STORAGE_FAILED, {}, Json{{"unwritten", unwritten}});
                }
                return;
            }
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->unwritten -= std::min(state->unwritten, batch->points.size());
            }
            // The new row ids reach the recorder's points.
            for (auto& p : batch->points)
                if (p.copy.locationId) p.target->locationId = p.copy.locationId;
            if (state->failing) {
                state->failing = false;
                MSLOG_INFO("track rows are stored again");
                centre.post(NTF_MGR_RUN_STORAGE_RECOVERED);
            }
        });
}

std::size_t ZVFixWriter::unwrittenPoints() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->unwritten;
}

std::size_t ZVFixWriter::keptPoints() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->pending.points.size();
}

bool ZVFixWriter::failing() const { return state_->failing; }
