// Directories of one drive read ahead on a pool of threads: the caller appends the
// directories it expects to list, in the order it expects to list them, and takes each read
// when it gets there. Workers read at most a fixed window of queued directories past the last
// one taken, so the reads held at any time stay bounded. A read that no worker has started is
// done on the taking thread; one in progress is waited for.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/adaptive_mutex.h"
#include "platform/dir_key.h"
#include "platform/dos_listing.h"
#include "platform/dos_snapshot.h"
#include "platform/open_beneath.h"

namespace talveno {

class ReadAhead {
 public:
  // What a search takes of a directory's status: its identity and times.
  struct Status {
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    timespec mtim{}, ctim{};
    static Status Of(const struct stat& st) {
      return Status{st.st_dev, st.st_ino, st.st_mode, st.st_mtim, st.st_ctim};
    }
    struct stat AsStat() const {
      struct stat st {};
      st.st_dev = dev;
      st.st_ino = ino;
      st.st_mode = mode;
      st.st_mtim = mtim;
      st.st_ctim = ctim;
      return st;
    }
  };

  // The full listing ("*.*", every attribute) of one directory below the root. Many are held
  // at a time, so a worker's read keeps only what the taker needs of it.
  struct Result {
    enum Kind { Read, MountPoint, NotOpened };
    Kind kind = NotOpened;  // NotOpened: the caller finds out why on its own way there
    bool listed = false;  // `st` is the status the parent's listing saw, not a call of its own
    // A read of the compact form that a worker made keeps its records in the snapshot the
    // pool fills, not filed yet, and its sub-directories here: `placed` says so, and `read`
    // is then null. Any other read is `read`, as it was made.
    bool placed = false;
    // A read of the compact form that a worker made without a snapshot to fill keeps its
    // records in `own` and its sub-directories here: `owned` says so, and `read` is null.
    bool owned = false;
    Status st;
    std::unique_ptr<DirRead> read;
    ListingSnapshot::Span records;
    std::vector<CompactEntry> own;
    std::vector<DirRead::SubDir> subdirs;
    std::vector<std::string> subdirHosts;
    std::string host;  // the host path the directory was queued with
    // A compact read's file result for the pool's FileResults, where it computes them.
    bool counted = false;
    DirFiles files;

    // Its records and sub-directories kept in the result itself (placed or owned), not in
    // `read`.
    bool Apart() const { return placed || owned; }
    // Its records and sub-directories wherever they are kept; none for a read not made.
    const CompactEntry* Records() const {
      return placed ? records.first : owned ? own.data() : read ? read->records.data() : nullptr;
    }
    std::size_t RecordCount() const {
      return placed ? records.count : owned ? own.size() : read ? read->records.size() : 0;
    }
    const std::vector<DirRead::SubDir>& SubDirs() const {
      return Apart() || !read ? subdirs : read->subdirs;
    }
    const std::vector<std::string>& SubDirHosts() const {
      return Apart() || !read ? subdirHosts : read->subdirHosts;
    }
  };
  // The file result each worker's read computes (FilesOfRecords), when `on`; FileResults{}
  // is off.
  struct FileResults {
    bool on;
    std::string mask;
    int attr;
  };

  // A queued directory's host path below the root: the host path of the directory above it,
  // shared by the sub-directories queued from one listing, and its own name. Without `dir`,
  // `name` is the whole path.
  struct QueuedPath {
    std::shared_ptr<const std::string> dir;
    std::string name;
    // The whole path in `out` (its storage used again).
    void JoinInto(std::string& out) const;
    // The whole path; this one is left empty.
    std::string Release();
  };

  // Full listings as the workers read them; a search with this mask and attribute (or any
  // mask and attribute the caller filters by) gives the same entries.
  static constexpr const char* kMask = "*.*";
  static constexpr int kAttr = 0x3F;

  // `threads` workers (at least 1) over the drive whose root is `rootFd` on device `rootDev`;
  // with `fill`, the workers place the records they read in that snapshot; with `files` on,
  // they also compute each compact read's file result.
  ReadAhead(unsigned threads, std::size_t window, int rootFd, dev_t rootDev,
            std::shared_ptr<ListingSnapshot> fill = nullptr, FileResults files = FileResults{});
  ~ReadAhead();  // stops and joins the workers
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Queues directory `host` (a host path below the root, not empty) whose parent's listing
  // saw the parent modified at `parentTime`, and the directory itself with status `listed`
  // when known; its queue index. The workers see it from the next Take on, so that queueing
  // takes no lock.
  std::size_t Add(std::string host, std::int64_t parentTime, const ListedStatus& listed = {});
  // The same for the directory named `name` in directory `dir` (a host path below the root,
  // empty for the root).
  std::size_t Add(std::shared_ptr<const std::string> dir, std::string_view name,
                  std::int64_t parentTime, const ListedStatus& listed = {});
  // The host path queue entry `i` was added with (until it is taken).
  std::string Host(std::size_t i) const;
  // The read of queue entry `i`, taken once, with the host path it was queued with; null when
  // it was taken before. The window moves on past `i`; reads before it that were never taken
  // are dropped. The read is handed over as the worker made it, not moved out of its holder.
  std::unique_ptr<Result> Take(std::size_t i);
  // Hands a read the caller is done with to the workers to free, off the taking thread. Reads
  // are passed on in batches.
  void Recycle(std::unique_ptr<Result> spent);
  // Stops the workers; a read in progress finishes first. Take still works (on this thread).
  void Stop();
  // No worker starts a read after this; Stop then joins them.
  void RequestStop();
  // The snapshot the workers place records in; null when they place none.
  const std::shared_ptr<ListingSnapshot>& Filled() const { return fill_; }

  // Runs body(begin, end) over ranges covering [0, n) on this thread and on the workers that
  // have nothing else to do; returns when every range is done.
  void Spread(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body);

  // One full listing of directory `host` below root `rootFd`, opened beneath the root
  // without following links; a large one's status calls spread over `pool` when given. With
  // the status its parent's listing saw, it takes that one instead of a call of its own, and
  // a mount point there is not opened at all. With `into`, the read goes there, into the
  // storage of the one before, and the result holds none of it.
  // With `parent`, the directory opens through the directories it holds. A compact read
  // keeps its sub-directories' host names in subdirHosts.
  static Result ReadOne(int rootFd, dev_t rootDev, const std::string& host,
                        std::int64_t parentTime, const ListedStatus& listed = {},
                        ReadAhead* pool = nullptr, DirRead* into = nullptr,
                        ParentDir* parent = nullptr);

 private:
  enum class JobState { Queued, Reading, Done, Taken };
  // The job a read was made for, or that claimed a read made ahead: kNoJob until one does.
  // Shared by the read and the directories it found.
  using JobCell = std::shared_ptr<std::size_t>;
  // What a directory is queued with.
  struct Queued {
    QueuedPath host;
    std::int64_t parentTime;
    ListedStatus listed;
  };
  struct Job {
    explicit Job(Queued&& q)
        : host(std::move(q.host)), parentTime(q.parentTime), listed(q.listed) {}
    QueuedPath host;
    std::int64_t parentTime;
    ListedStatus listed;
    // Changed under mu_, except that the taker takes a Done job without it.
    std::atomic<JobState> state{JobState::Queued};
    // Valid when Done. Held apart, allocated by the worker that read it, so that the queue
    // itself stays small.
    std::unique_ptr<Result> result;
  };
  static constexpr std::size_t kRecycleBatch = 32;
  // A worker reads every directory into one read, kept while it holds at most this many
  // records, so that the storage of names and records serves the next directory.
  static constexpr std::size_t kKeptRead = 4096;
  // Directories a worker holds open to open their sub-directories from: at least what the
  // eight descriptors the pool's size allows each worker leave, and more (a place for each of
  // the chains a deep tree is walked down at once) while the workers hold no more than a
  // quarter of the descriptors allowed.
  static constexpr std::size_t kWorkerHeld = 4;
  static std::size_t HeldPerWorker(unsigned threads);
  // Pending jobs published at once from this many on, or when the workers run short.
  static constexpr std::size_t kPublishBatch = 64;
  // A worker takes at most this many siblings queued in a row at once.
  static constexpr std::size_t kSiblingRun = 8;
  // The window moves in steps of a sixteenth of its size: workers that reached its end
  // wait for no more than that many takes.
  std::size_t Step() const { return std::max<std::size_t>(window_ / 16, 1); }
  Job& At(std::size_t i) { return jobs_[i - base_]; }
  const Job& At(std::size_t i) const { return jobs_[i - base_]; }

  // The ranges of one Spread call: taken in turn by the caller and its helpers.
  struct SpreadTask {
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;
    std::size_t n = 0, ranges = 0;
    std::atomic<std::size_t> next{0};      // the next range to start
    std::atomic<std::size_t> finished{0};  // ranges done
    std::atomic<unsigned> helpers{0};      // workers that took it up and are not done with it
  };
  static constexpr std::size_t kSpreadRange = 64;
  static void RunRanges(SpreadTask& t);
  // A task with ranges not yet started (under mu_), or null.
  SpreadTask* OpenSpread() const;

  // Whether taking job `i` must go the way under the lock: jobs to publish that the workers
  // need now, or the window to move.
  bool Due(std::size_t i) const;
  // Whether a worker has something to do: a queued read in the window, a large directory to
  // help with, or a directory found ahead of its queueing.
  bool HasWork() const;
  // One read as a worker makes it (with its reused read, snapshot filler and held parents);
  // null, or one not opened, when it could not be made for want of memory or descriptors.
  std::unique_ptr<Result> ReadFor(const std::string& host, std::int64_t parentTime,
                                  const ListedStatus& listed, DirRead& read,
                                  ListingSnapshot::Filler* filler, ParentDir& parent);
  // Under mu_: the sub-directories of read `r`, made for the job in `parentJob`, become
  // directories to read ahead of their queueing, while fewer than AheadHeld() wait. `dir` is
  // the read's host path, shared with them; without it, a copy of r.host is.
  void WalkOn(const Result& r, const JobCell& parentJob,
              std::shared_ptr<const std::string> dir = nullptr);
  // Under mu_: job `i`, just queued, takes the read made ahead for its directory, or waits for
  // the one in progress, when it was made with what the job is queued with.
  void Claim(Job& job, std::size_t i);
  // Brings the reads taken next into this core's cache.
  void PrefetchAfter(std::size_t i) const;
  void Work();

  const int rootFd_;
  const dev_t rootDev_;
  const std::size_t window_;
  const std::shared_ptr<ListingSnapshot> fill_;
  const FileResults files_;
  mutable AdaptiveMutex mu_;
  AdaptiveCondition work_;  // workers: a job can be started, or stop
  AdaptiveCondition done_;  // the taker: a job it waits for is done
  // Changed by the taking thread only, under mu_; workers look under mu_ (so the taker may
  // look without it). A job's host and result belong to whoever reads it.
  std::deque<Job> jobs_;
  std::size_t base_ = 0;          // the queue index of jobs_.front(); those before are gone
  std::size_t added_ = 0;         // the queue index of the next job in jobs_ (likewise)
  // The taking thread's: jobs added, not yet in jobs_.
  std::vector<Queued> pending_;
  std::atomic<std::size_t> next_{0};  // the first job no worker has looked at (under mu_)
  std::size_t limit_ = 0;         // workers start jobs below this index only
  std::size_t clean_ = 0;         // jobs below this hold no result
  unsigned idle_ = 0;    // workers waiting for a job
  unsigned taking_ = 0;  // the taker waits for a job to be done
  bool stop_ = false;
  // The taker's batch of reads to free, not yet handed over.
  std::vector<std::unique_ptr<Result>> spent_;
  // Guarded by handMu_, not mu_: the batches the taker handed over, which a worker frees
  // when it next looks; `handedAny_` says there are some. The taker never waits for mu_ to
  // hand reads over.
  std::mutex handMu_;
  std::vector<std::unique_ptr<Result>> handed_;
  std::atomic<bool> handedAny_{false};
  std::atomic<bool> stopping_{false};  // RequestStop was called
  // Guarded by mu_: reads a worker frees when it next looks.
  std::vector<std::unique_ptr<Result>> trash_;
  std::vector<SpreadTask*> spreads_;  // guarded by mu_: tasks workers may help with
  // Guarded by mu_: a walk ahead of the queue. A worker's read adds the sub-directories it
  // found to `ahead_`; a worker with nothing queued reads the last added, and keeps the read
  // by the directory's device and inode until its directory is queued and claims it. Only a
  // directory whose status its parent's listing saw is read so.
  static constexpr std::size_t kNoJob = static_cast<std::size_t>(-1);
  struct Found {
    std::int64_t parentTime;
    ListedStatus listed;
    std::unique_ptr<Result> result;
    std::size_t at;  // added_ when it was kept: one not claimed a window later is dropped
    JobCell claimedBy;
  };
  std::size_t sweptAt_ = 0;  // added_ at the last look for such
  struct Busy {
    std::int64_t parentTime = 0;
    ListedStatus listed;
    JobCell claimedBy;  // the job that claimed it while it was read
  };
  struct Ahead {
    Queued q;  // its parent's path shared, and its host name
    // The job of the read that found it; once that job is taken, the directory is queued (or
    // never will be) and is not read ahead.
    JobCell parentJob;
  };
  // Directories found, waiting to be read ahead: at most AheadHeld(), read while fewer than
  // AheadHeld() are in progress and read, so that a walk down a chain goes on as the taker
  // claims the reads before.
  std::vector<Ahead> ahead_;
  // How many directories are held ahead at most, in progress and read: enough for every
  // worker to walk some levels down a chain of its own, few enough that their paths (as long
  // as the tree is deep) stay small.
  std::size_t AheadHeld() const {
    return std::min<std::size_t>(window_, 32 * std::max(threads_.load(std::memory_order_relaxed), 1u));
  }
  // Under mu_: a directory found may be read ahead now.
  bool AheadReady() const {
    return !ahead_.empty() && aheadDone_.size() + aheadBusy_.size() < AheadHeld();
  }
  std::atomic<std::size_t> taken_{0};  // one past the last job taken
  std::unordered_map<DirKey, Found, DirKeyHash> aheadDone_;
  std::unordered_map<DirKey, Busy, DirKeyHash> aheadBusy_;
  // Workers that run or are being started (fewer when one could not be started); changed
  // under mu_.
  std::atomic<unsigned> threads_{0};
  std::vector<std::thread> workers_;  // sized at once, each started by spawner_
  std::thread spawner_;
};

}  // namespace talveno
