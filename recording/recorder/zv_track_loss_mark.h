#pragma once
// Whether a record's track lacks points the database refused, kept outside
// the database in a one-byte file beside it ("<database>-lost-<id>"). The
// file is made while the disk still takes writes (at the record's first
// stored fixes) and afterwards only overwritten in place, so raising it needs
// no new space on a disk that has filled up. It outlives the process: a
// record left unfinished while its rows were kept in memory (the process
// ended, or even the stop's row update was refused) is still known to lack
// points when a later start resumes or closes it. Database queue.
#include <string>

class MSDatabase;
class ZVRunModel;

namespace ZVTrackLossMark {

// Makes the record's mark, down, unless it exists; true when it was up already.
bool arm(const std::string& databasePath, double localId);
// Raises or lowers an armed mark in place (it is made when missing).
void set(const std::string& databasePath, double localId, bool lost);
bool isUp(const std::string& databasePath, double localId);
void remove(const std::string& databasePath, double localId);

// Stores the row of a record closed as finished: marked as lacking points
// (ZVRunModel::kLocalStatusLacksPoints) when its mark is up. The mark goes
// once the row says so. False when the row could not be stored.
bool storeClosed(MSDatabase* db, ZVRunModel& record);

}  // namespace ZVTrackLossMark
