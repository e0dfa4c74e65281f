// The read-ahead pool: its workers, the queue and window of directories, the reads taken
// and the reads handed back to be freed.
#include "platform/readahead.h"

#include "platform/heap_trim.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

namespace talveno {

ReadAhead::ReadAhead(unsigned threads, std::size_t window, int rootFd, dev_t rootDev,
                     std::shared_ptr<ListingSnapshot> fill, FileResults files)
    : rootFd_(rootFd), rootDev_(rootDev), window_(std::max<std::size_t>(window, 1)),
      fill_(std::move(fill)), files_(std::move(files)), limit_(window_) {
  threads_ = std::max(threads, 1u);
  workers_.resize(threads_);
  // The workers are started by a thread of their own, while the caller goes on with its first
  // directory. One that cannot be started leaves the pool smaller; the taker reads whatever
  // no worker has started.
  try {
    spawner_ = std::thread([this] {
      for (unsigned t = 0; t < workers_.size(); ++t) {
        try {
          workers_[t] = std::thread([this] { Work(); });
        } catch (const std::exception&) {  // no thread, or no memory for one
          std::lock_guard<AdaptiveMutex> lk(mu_);
          threads_ = t;
          break;
        }
      }
    });
  } catch (const std::exception&) {  // no thread, or no memory for one
    threads_ = 0;
  }
}

ReadAhead::~ReadAhead() { Stop(); }

void ReadAhead::RequestStop() {
  std::lock_guard<AdaptiveMutex> lk(mu_);
  stop_ = true;
  stopping_.store(true, std::memory_order_relaxed);
}

void ReadAhead::Stop() {
  RequestStop();
  // Workers started after this see stop_ before they wait.
  if (spawner_.joinable()) spawner_.join();
  work_.notify_all();
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
}

void ReadAhead::QueuedPath::JoinInto(std::string& out) const {
  JoinHostInto(out, dir ? std::string_view(*dir) : std::string_view(), name);
}

std::string ReadAhead::QueuedPath::Release() {
  std::string out;
  if (dir) {
    JoinInto(out);
    dir.reset();
    std::string().swap(name);
  } else {
    out.swap(name);
  }
  return out;
}

std::size_t ReadAhead::Add(std::string host, std::int64_t parentTime, const ListedStatus& listed) {
  pending_.push_back(Queued{QueuedPath{nullptr, std::move(host)}, parentTime, listed});
  return added_ + pending_.size() - 1;
}

std::size_t ReadAhead::Add(std::shared_ptr<const std::string> dir, std::string_view name,
                           std::int64_t parentTime, const ListedStatus& listed) {
  pending_.push_back(Queued{QueuedPath{std::move(dir), std::string(name)}, parentTime, listed});
  return added_ + pending_.size() - 1;
}

std::string ReadAhead::Host(std::size_t i) const {
  // Only the taking thread adds and removes jobs, so the job cannot move while it looks.
  std::string host;
  (i >= added_ ? pending_[i - added_].host : jobs_[i - base_].host).JoinInto(host);
  return host;
}

namespace {

// Moves every read of `from` to the end of `to`; `from` is left empty.
void MoveAll(std::vector<std::unique_ptr<ReadAhead::Result>>& from,
             std::vector<std::unique_ptr<ReadAhead::Result>>& to) {
  if (to.empty()) {
    to.swap(from);
  } else {
    for (auto& d : from) to.push_back(std::move(d));
    from.clear();
  }
}

// Prefetches the `bytes` from `at`: what the taking thread uses of a listing a worker made.
void PrefetchLines(const void* at, std::size_t bytes) {
  const char* p = static_cast<const char*>(at);
  for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(p + k);
}
void Prefetch(const ReadAhead::Result& r) {
  if (!r.Apart() && !r.read) return;
  PrefetchLines(r.Records(), std::min<std::size_t>(r.RecordCount() * sizeof(CompactEntry), 1024));
  const auto& subdirs = r.SubDirs();
  const auto& hosts = r.SubDirHosts();
  if (!subdirs.empty()) {
    PrefetchLines(subdirs.data(),
                  std::min<std::size_t>(subdirs.size() * sizeof(DirRead::SubDir), 256));
    if (!hosts.empty()) PrefetchLines(hosts.front().data(), 128);
  }
}

}  // namespace

bool ReadAhead::Due(std::size_t i) const {
  if (i + 1 + window_ - Step() > limit_) return true;  // limit_ changes on this thread only
  if (pending_.empty()) return false;
  // Workers that have started every published job wait for these.
  return pending_.size() >= kPublishBatch ||
         added_ < next_.load(std::memory_order_relaxed) +
                      2 * threads_.load(std::memory_order_relaxed);
}

void ReadAhead::PrefetchAfter(std::size_t i) const {
  // In steps, as each step reads what the one before fetched: the job three ahead, the
  // holder of the read two ahead, and what the next read holds.
  if (i + 3 < added_) __builtin_prefetch(&At(i + 3));
  if (i + 2 < added_ && At(i + 2).state.load(std::memory_order_acquire) == JobState::Done)
    PrefetchLines(At(i + 2).result.get(), sizeof(Result));
  if (i + 1 < added_ && At(i + 1).state.load(std::memory_order_acquire) == JobState::Done) {
    Prefetch(*At(i + 1).result);
    __builtin_prefetch(At(i + 1).host.name.data());  // the path, which the taker looks into
  }
}

std::unique_ptr<ReadAhead::Result> ReadAhead::Take(std::size_t i) {
  if (i < base_) return nullptr;  // taken before
  if (i + 1 > taken_.load(std::memory_order_relaxed))
    taken_.store(i + 1, std::memory_order_relaxed);
  // A read that is done is taken without the lock while nothing else is due: no worker
  // touches a job once it is done.
  if (i < added_ && !Due(i)) {
    Job& job = At(i);
    if (job.state.load(std::memory_order_acquire) == JobState::Done && job.result) {
      std::unique_ptr<Result> r = std::move(job.result);
      if (r->host.empty()) r->host = job.host.Release();
      job.host = QueuedPath();
      job.state.store(JobState::Taken, std::memory_order_relaxed);
      PrefetchAfter(i);
      return r;
    }
  }

  std::unique_lock<AdaptiveMutex> lk(mu_);
  // The jobs added since the last take become the workers'.
  bool wake = false;
  if (!pending_.empty()) {
    const bool ahead = !aheadDone_.empty() || !aheadBusy_.empty();
    for (Queued& q : pending_) {
      jobs_.emplace_back(std::move(q));
      if (ahead) Claim(jobs_.back(), base_ + jobs_.size() - 1);
    }
    added_ += pending_.size();
    pending_.clear();
    // Reads made ahead for a directory that was queued before they were done, or is never
    // queued, are claimed by no job: those kept for a window of queueing go.
    if (added_ >= sweptAt_ + Step() && aheadDone_.size() >= AheadHeld() / 2) {
      sweptAt_ = added_;
      for (auto it = aheadDone_.begin(); it != aheadDone_.end();) {
        if (it->second.at + window_ < added_) {
          trash_.push_back(std::move(it->second.result));
          it = aheadDone_.erase(it);
        } else {
          ++it;
        }
      }
    }
    // Awake workers find them, or the reads ahead that claiming them made room for, on their
    // own; all asleep, one is woken, and it wakes others.
    wake = idle_ == threads_ && (next_ < std::min(limit_, added_) || AheadReady());
  }
  Job& job = At(i);
  // A read in progress is waited for; one handed back queued (a worker's run cut short by a
  // stop) is then read here like one no worker took.
  if (job.state == JobState::Reading) {
    ++taking_;
    done_.wait(lk, [&job] { return job.state != JobState::Reading; });
    --taking_;
  }
  std::unique_ptr<Result> r;
  if (job.state == JobState::Queued) {
    job.state = JobState::Reading;
    lk.unlock();
    std::string host = job.host.Release();
    r = std::make_unique<Result>(ReadOne(rootFd_, rootDev_, host, job.parentTime, job.listed, this));
    r->host = std::move(host);
    lk.lock();
  } else if (job.state == JobState::Done) {
    r = std::move(job.result);
  }
  job.state = JobState::Taken;
  if (!r) r = std::make_unique<Result>();
  if (r->host.empty()) r->host = job.host.Release();
  job.host = QueuedPath();

  // Reads of directories that were expected before this one and not asked for are dropped.
  std::size_t firstBusy = i + 1;
  for (std::size_t k = std::max(clean_, base_); k < i; ++k) {
    Job& old = At(k);
    const JobState state = old.state;
    if (state == JobState::Reading) {
      firstBusy = std::min(firstBusy, k);
      continue;
    }
    if (state != JobState::Taken) {
      if (state == JobState::Done) trash_.push_back(std::move(old.result));
      old.state = JobState::Taken;
      old.host = QueuedPath();
    }
  }
  clean_ = std::max(clean_, firstBusy);
  while (!jobs_.empty() && jobs_.front().state == JobState::Taken && base_ < clean_) {
    jobs_.pop_front();
    ++base_;
  }
  if (next_ <= i) next_ = i + 1;
  if (i + 1 + window_ - Step() > limit_) {
    limit_ = i + 1 + window_;
    wake = wake || (idle_ > 0 && next_ < std::min(limit_, added_));
  }
  PrefetchAfter(i);
  lk.unlock();
  if (wake) work_.notify_one();
  return r;
}

void ReadAhead::Recycle(std::unique_ptr<Result> spent) {
  spent_.push_back(std::move(spent));
  if (spent_.size() < kRecycleBatch) return;
  if (stopping_.load(std::memory_order_relaxed) || threads_.load(std::memory_order_relaxed) == 0) {
    spent_.clear();  // no one to hand them to
    return;
  }
  // While a worker takes the batches before, this one grows, up to a few batches.
  std::unique_lock<std::mutex> lk(handMu_, std::try_to_lock);
  if (!lk.owns_lock()) {
    if (spent_.size() < 8 * kRecycleBatch) return;
    lk.lock();
  }
  MoveAll(spent_, handed_);
  handedAny_.store(true, std::memory_order_relaxed);
}

void ReadAhead::RunRanges(SpreadTask& t) {
  for (;;) {
    const std::size_t k = t.next.fetch_add(1, std::memory_order_relaxed);
    if (k >= t.ranges) return;
    (*t.body)(k * kSpreadRange, std::min(t.n, (k + 1) * kSpreadRange));
    t.finished.fetch_add(1, std::memory_order_release);
  }
}

ReadAhead::SpreadTask* ReadAhead::OpenSpread() const {
  for (SpreadTask* t : spreads_)
    if (t->next.load(std::memory_order_relaxed) < t->ranges) return t;
  return nullptr;
}

void ReadAhead::Spread(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body) {
  SpreadTask t;
  t.body = &body;
  t.n = n;
  t.ranges = (n + kSpreadRange - 1) / kSpreadRange;
  bool wake;
  {
    std::lock_guard<AdaptiveMutex> lk(mu_);
    spreads_.push_back(&t);
    wake = idle_ > 0 && !stop_;
  }
  if (wake) work_.notify_all();
  RunRanges(t);
  {
    std::lock_guard<AdaptiveMutex> lk(mu_);
    spreads_.erase(std::find(spreads_.begin(), spreads_.end(), &t));
  }
  // No worker takes the task up any more; those that did finish their ranges soon.
  while (t.finished.load(std::memory_order_acquire) < t.ranges ||
         t.helpers.load(std::memory_order_acquire) != 0)
    std::this_thread::yield();
}

void ReadAhead::Work() {
  pthread_setname_np(pthread_self(), "readahead");
  std::vector<std::unique_ptr<Result>> trash;
  std::unique_ptr<ListingSnapshot::Filler> filler;
  try {
    if (fill_) filler = std::make_unique<ListingSnapshot::Filler>(*fill_);
  } catch (const std::bad_alloc&) {
    // Its reads then go whole.
  }
  DirRead read;
  ParentDir parent(HeldPerWorker(threads_.load(std::memory_order_relaxed)));
  std::unique_lock<AdaptiveMutex> lk(mu_);
  for (;;) {
    const bool handed = handedAny_.load(std::memory_order_relaxed);
    if (!trash_.empty() || handed) {
      trash.swap(trash_);
      lk.unlock();
      if (handed) {
        std::lock_guard<std::mutex> hk(handMu_);
        MoveAll(handed_, trash);
        handedAny_.store(false, std::memory_order_relaxed);
      }
      trash.clear();  // freed outside the locks, off the taking thread
      TrimFreedHeap();
      lk.lock();
    }
    if (!stop_ && !HasWork()) {
      ++idle_;
      work_.wait(lk, [this] { return stop_ || HasWork(); });
      --idle_;
    }
    if (stop_) return;
    // Helping with a large directory comes first: its reader holds up a read taken sooner.
    if (SpreadTask* t = OpenSpread()) {
      t->helpers.fetch_add(1, std::memory_order_relaxed);
      lk.unlock();
      RunRanges(*t);
      t->helpers.fetch_sub(1, std::memory_order_release);
      lk.lock();
      continue;
    }
    if (next_ < base_) {
      next_ = base_;
      continue;
    }
    if (!(next_ < added_ && next_ < limit_)) {
      // Nothing queued to read: a directory the reads found, ahead of its queueing.
      if (!AheadReady()) continue;
      Ahead a = std::move(ahead_.back());
      ahead_.pop_back();
      Queued& q = a.q;
      if ((*a.parentJob != kNoJob && *a.parentJob < taken_.load(std::memory_order_relaxed)) ||
          !q.listed.known())
        continue;
      const DirKey key{q.listed.dev, q.listed.ino};
      if (aheadDone_.count(key)) continue;  // read already
      JobCell claimedBy;
      try {
        claimedBy = std::make_shared<std::size_t>(kNoJob);
      } catch (const std::bad_alloc&) {
        continue;
      }
      if (!aheadBusy_.try_emplace(key, Busy{q.parentTime, q.listed, claimedBy}).second)
        continue;  // another worker reads it
      lk.unlock();
      // Its path, held once: the directory of the sub-directories it finds.
      std::shared_ptr<const std::string> path;
      std::unique_ptr<Result> r;
      try {
        auto whole = std::make_shared<std::string>();
        q.host.JoinInto(*whole);
        path = std::move(whole);
        r = ReadFor(*path, q.parentTime, q.listed, read, filler.get(), parent);
      } catch (const std::bad_alloc&) {
        // Not read ahead; a job that claimed it meanwhile leaves it to the taker.
      }
      q.host = QueuedPath();
      lk.lock();
      aheadBusy_.erase(key);
      const std::size_t claimed = *claimedBy;
      if (r && r->kind != Result::NotOpened) WalkOn(*r, claimedBy, std::move(path));
      if (claimed != kNoJob) {  // queued meanwhile, and waited for
        Job& job = At(claimed);
        job.result = std::move(r);
        job.state = JobState::Done;
        if (taking_) done_.notify_all();
      } else if (r && r->kind != Result::NotOpened) {
        aheadDone_.emplace(key, Found{q.parentTime, q.listed, std::move(r), added_,
                                      std::move(claimedBy)});
      }
      continue;
    }
    const std::size_t first = next_++;
    if (At(first).state != JobState::Queued) continue;
    At(first).state = JobState::Reading;
    // The siblings queued right after it go with it, so that their parent, held once, serves
    // them all, while as many jobs are left as there are workers to start them. The jobs are
    // looked up here, under the lock: the queue moves as the taker takes.
    std::array<Job*, kSiblingRun> run;
    run[0] = &At(first);
    std::size_t end = first + 1;
    {
      const std::shared_ptr<const std::string>& dir = run[0]->host.dir;
      const std::size_t open = std::min(added_, limit_);
      const std::size_t others = threads_.load(std::memory_order_relaxed);
      while (dir && end - first < kSiblingRun && end + others < open &&
             At(end).state == JobState::Queued && At(end).host.dir == dir) {
        run[end - first] = &At(end);
        run[end - first]->state = JobState::Reading;
        ++end;
      }
      next_ = end;
    }
    // Workers wake each other while there is more to read than awake workers to read it.
    const bool more = idle_ > 0 && next_ < added_ && next_ < limit_;
    lk.unlock();
    if (more) work_.notify_one();
    for (std::size_t i = first; i < end; ++i) {
      Job& job = *run[i - first];
      std::unique_ptr<Result> r;
      JobCell cell;
      try {
        std::string host;
        job.host.JoinInto(host);
        r = ReadFor(host, job.parentTime, job.listed, read, filler.get(), parent);
        // The path goes with the read, made and freed on the workers' side of the allocator.
        if (r) r->host = std::move(host);
        if (r && r->Apart() && !r->subdirs.empty()) cell = std::make_shared<std::size_t>(i);
      } catch (const std::bad_alloc&) {
        // Left to the taker, as a read that could not be made (or walked on from).
      }
      lk.lock();
      if (r && r->kind != Result::NotOpened && cell) WalkOn(*r, cell);
      job.result = std::move(r);
      job.state = JobState::Done;
      if (taking_) done_.notify_all();
      if (stop_) {  // the rest of the run is left to the taker
        for (std::size_t k = i + 1; k < end; ++k) run[k - first]->state = JobState::Queued;
        break;
      }
      if (i + 1 < end) lk.unlock();
    }
  }
}

std::size_t ReadAhead::HeldPerWorker(unsigned threads) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return kWorkerHeld;
  const rlim_t share = lim.rlim_cur == RLIM_INFINITY ? ParentDir::kMostHeld
                                                     : lim.rlim_cur / 4 / std::max(threads, 1u);
  // Each worker also holds the directory it reads and one it opens.
  return std::clamp<std::size_t>(share > 4 ? share - 4 : 0, kWorkerHeld, ParentDir::kMostHeld);
}

bool ReadAhead::HasWork() const {
  return (next_ < added_ && next_ < limit_) || OpenSpread() || AheadReady();
}

std::unique_ptr<ReadAhead::Result> ReadAhead::ReadFor(const std::string& host,
                                                      std::int64_t parentTime,
                                                      const ListedStatus& listed, DirRead& read,
                                                      ListingSnapshot::Filler* filler,
                                                      ParentDir& parent) {
  // A read this thread could not make for want of memory or descriptors is left to the
  // taker (no result, or one that was not opened): there the program meets the shortage, if
  // it lasts, as a read of its own would.
  std::unique_ptr<Result> r;
  try {
    r = std::make_unique<Result>(
        ReadOne(rootFd_, rootDev_, host, parentTime, listed, this, &read, &parent));
    if (r->kind == Result::Read && read.status != DirRead::Ok &&
        (read.error == EMFILE || read.error == ENFILE || read.error == ENOMEM)) {
      *r = Result();
    } else if (r->kind == Result::Read) {
      // The records go where the snapshot keeps them, so that the taker files them
      // instead of copying them, and the result takes the sub-directories; any other read
      // goes whole.
      if (filler && read.compact && read.status == DirRead::Ok) {
        r->records = filler->Place(read.records);
        r->subdirs = std::move(read.subdirs);
        r->subdirHosts = std::move(read.subdirHosts);
        r->placed = true;
      } else if (read.compact && read.status == DirRead::Ok) {
        // Only what the taker uses goes with the result; the name table's storage stays.
        r->own = std::move(read.records);
        r->subdirs = std::move(read.subdirs);
        r->subdirHosts = std::move(read.subdirHosts);
        r->owned = true;
        read.records = {};
        read.subdirs = {};
        read.subdirHosts = {};
      } else {
        r->read = std::make_unique<DirRead>(std::move(read));
        read = DirRead();
      }
      if (files_.on && r->Apart()) {
        r->files = FilesOfRecords(r->Records(), r->RecordCount(), files_.mask, files_.attr);
        r->counted = true;
      }
      if (read.records.capacity() > kKeptRead) read = DirRead();
    }
  } catch (const std::bad_alloc&) {
    r.reset();
    read = DirRead();
  }
  return r;
}

void ReadAhead::WalkOn(const Result& r, const JobCell& parentJob,
                       std::shared_ptr<const std::string> dir) {
  if (!r.Apart() || r.subdirHosts.size() != r.subdirs.size()) return;
  const CompactEntry* records = r.Records();
  // Pushed last first, so that the first is read first.
  for (std::size_t k = r.subdirs.size(); k-- > 0;) {
    if (ahead_.size() >= AheadHeld()) return;
    const DirRead::SubDir& sub = r.subdirs[k];
    // The taker queues no directory whose DOS name begins with a dot.
    const std::string_view dos = records[sub.record].Name();
    if (dos.empty() || dos[0] == '.') continue;
    const std::string& name = r.subdirHosts[k];
    try {
      if (!dir) dir = std::make_shared<const std::string>(r.host);
      ahead_.push_back(Ahead{
          Queued{QueuedPath{dir, name}, r.st.mtim.tv_sec, sub.status}, parentJob});
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  // The worker that found them goes on with one; another is woken only for more than the
  // awake workers will take.
  if (idle_ > 0 && AheadReady() &&
      ahead_.size() > threads_.load(std::memory_order_relaxed) - idle_)
    work_.notify_one();
}

void ReadAhead::Claim(Job& job, std::size_t i) {
  auto same = [&job](std::int64_t parentTime, const ListedStatus& listed) {
    return parentTime == job.parentTime && listed.dev == job.listed.dev &&
           listed.ino == job.listed.ino && listed.mtime == job.listed.mtime;
  };
  if (!job.listed.known()) return;
  const DirKey key{job.listed.dev, job.listed.ino};
  if (auto it = aheadDone_.find(key); it != aheadDone_.end()) {
    if (same(it->second.parentTime, it->second.listed)) {
      job.result = std::move(it->second.result);
      *it->second.claimedBy = i;
      job.state.store(JobState::Done, std::memory_order_release);
    } else {
      trash_.push_back(std::move(it->second.result));
    }
    aheadDone_.erase(it);
    return;
  }
  if (auto it = aheadBusy_.find(key);
      it != aheadBusy_.end() && *it->second.claimedBy == kNoJob &&
      same(it->second.parentTime, it->second.listed)) {
    *it->second.claimedBy = i;
    job.state = JobState::Reading;
  }
}

ReadAhead::Result ReadAhead::ReadOne(int rootFd, dev_t rootDev, const std::string& host,
                                     std::int64_t parentTime, const ListedStatus& listed,
                                     ReadAhead* pool, DirRead* into, ParentDir* parent) {
  Result r;
  int fd;
  struct stat st;
  const Opened opened = OpenListed(rootFd, rootDev, host, listed, st, fd, parent);
  if (opened == Opened::Failed) return Result();
  r.st = Status::Of(st);
  r.listed = listed.known();
  if (opened == Opened::MountPoint) {
    r.kind = Result::MountPoint;
    return r;
  }
  r.kind = Result::Read;
  Spreader spread;
  if (pool)
    spread = [pool](std::size_t n, const std::function<void(std::size_t, std::size_t)>& body) {
      pool->Spread(n, body);
    };
  if (!into) r.read = std::make_unique<DirRead>();
  DirRead& read = into ? *into : *r.read;
  ReadHostDirectory(read, fd, st, false, kMask, kAttr, true, parentTime,
                    pool ? &spread : nullptr);
  if (read.compact) {
    read.subdirHosts.reserve(read.subdirs.size());
    for (const DirRead::SubDir& sub : read.subdirs)
      read.subdirHosts.emplace_back(read.names.Host(sub.name));
    // The taking thread needs no more of the table than the sub-directories' host names:
    // it is dropped here (its storage kept for the next read in `into`), so that the reads
    // held stay small. Without it the read stores no name table (none needs one during a
    // scan).
    if (into) {
      read.names.Clear();
    } else {
      read.names = NameTable();
    }
    read.namesComplete = false;
  }
  return r;
}

}  // namespace talveno
