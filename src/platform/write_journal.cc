#include "platform/write_journal.h"

#include <algorithm>

namespace quillbox {
namespace {

thread_local WriteJournal* open_journal = nullptr;

}  // namespace

thread_local WriteJournal::Storage WriteJournal::spare_;

WriteJournal::WriteJournal() : outer_(open_journal) {
  open_journal = this;
  replaced_.swap(spare_.replaced);
  bytes_.swap(spare_.bytes);
  files_.swap(spare_.files);
}

WriteJournal::~WriteJournal() {
  open_journal = outer_;
  if (outer_ != nullptr) hand_to(*outer_);
  // The larger storage stays for the next journal.
  if (replaced_.capacity() + bytes_.capacity() > spare_.replaced.capacity() + spare_.bytes.capacity()) {
    replaced_.clear();
    bytes_.clear();
    files_.clear();
    replaced_.swap(spare_.replaced);
    bytes_.swap(spare_.bytes);
    files_.swap(spare_.files);
  }
}

void WriteJournal::forget_kept_after(size_t count) {
  if (count >= replaced_.size()) return;
  replaced_.resize(count);
  bytes_.resize(count == 0 ? 0 : replaced_.back().start + replaced_.back().length);
}

WriteJournal* WriteJournal::active() { return open_journal; }

WriteJournal::FileStart* WriteJournal::start_of(FileHandle h, uint32_t* rc) {
  *rc = 0;
  for (FileStart& file : files_) {
    if (file.handle == h) return &file;
  }
  uint64_t size = 0;
  *rc = DosSetFilePtr(h, 0, SeekOrigin::end, &size);
  if (*rc != 0) return nullptr;
  files_.push_back({h, size, false});
  return &files_.back();
}

uint32_t WriteJournal::keep_bytes(const FileStart& file, int64_t offset, uint64_t end, bool owned,
                                  const void* replaced) {
  if (offset < 0 || static_cast<uint64_t>(offset) >= file.size) return 0;
  end = std::min(end, file.size);
  const size_t start = bytes_.size();
  const auto length = static_cast<size_t>(end - static_cast<uint64_t>(offset));
  if (replaced != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(replaced);
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    replaced_.push_back({file.handle, offset, start, length});
    return 0;
  }
  bytes_.resize(start + length);
  uint64_t position = 0;
  uint32_t rc = DosSetFilePtr(file.handle, offset, SeekOrigin::begin, &position);
  uint32_t got = 0;
  uint8_t* into = bytes_.data() + start;
  const auto size = static_cast<uint32_t>(length);
  if (rc == 0) rc = owned ? DosReadOwned(file.handle, into, size, &got) : DosRead(file.handle, into, size, &got);
  bytes_.resize(rc == 0 ? start + got : start);
  if (rc != 0) return rc;
  replaced_.push_back({file.handle, offset, start, got});
  return 0;
}

void WriteJournal::note_size(FileHandle h, uint64_t size) {
  for (const FileStart& file : files_) {
    if (file.handle == h) return;
  }
  files_.push_back({h, size, false});
}

uint32_t WriteJournal::keep_write(FileHandle h, int64_t offset, uint32_t count, const void* replaced) {
  asked_ = true;
  uint32_t rc = 0;
  FileStart* file = start_of(h, &rc);
  if (file == nullptr) return rc;
  uint64_t end = static_cast<uint64_t>(std::max<int64_t>(offset, 0)) + count;
  if (end > file->size) file->changed_size = true;
  return keep_bytes(*file, offset, end, true, replaced);
}

uint32_t WriteJournal::keep_resize(FileHandle h, uint64_t size) {
  asked_ = true;
  uint32_t rc = 0;
  FileStart* file = start_of(h, &rc);
  if (file == nullptr) return rc;
  file->changed_size = true;
  // Bytes a shorter size cuts off come back with the old size.
  return keep_bytes(*file, static_cast<int64_t>(std::min(size, file->size)), file->size, false);
}

std::vector<FileHandle> WriteJournal::undo() {
  // Putting back is itself not kept.
  WriteJournal* open = open_journal;
  open_journal = nullptr;
  std::vector<FileHandle> failed;
  auto fail = [&failed](FileHandle h) {
    if (std::find(failed.begin(), failed.end(), h) == failed.end()) failed.push_back(h);
  };
  for (auto kept = replaced_.rbegin(); kept != replaced_.rend(); ++kept) {
    if (kept->length == 0) continue;
    if (write_at(kept->handle, kept->offset, bytes_.data() + kept->start, static_cast<uint32_t>(kept->length)) != 0) {
      fail(kept->handle);
    }
  }
  for (const FileStart& file : files_) {
    if (file.changed_size && DosSetFileSize(file.handle, file.size) != 0) fail(file.handle);
  }
  replaced_.clear();
  bytes_.clear();
  files_.clear();
  asked_ = false;
  open_journal = open;
  return failed;
}

void WriteJournal::hand_to(WriteJournal& outer) {
  for (const FileStart& file : files_) {
    auto known = std::find_if(outer.files_.begin(), outer.files_.end(),
                              [&](const FileStart& f) { return f.handle == file.handle; });
    if (known == outer.files_.end()) outer.files_.push_back(file);
    else known->changed_size |= file.changed_size;
  }
  const size_t base = outer.bytes_.size();
  outer.bytes_.insert(outer.bytes_.end(), bytes_.begin(), bytes_.end());
  for (const Replaced& kept : replaced_) {
    outer.replaced_.push_back({kept.handle, kept.offset, base + kept.start, kept.length});
  }
  bytes_.clear();
  outer.asked_ |= asked_;
  replaced_.clear();
  files_.clear();
}

uint32_t write_replacing(FileHandle h, int64_t offset, const void* bytes, const void* replaced, uint32_t count,
                         Transfer transfer, uint32_t* written) {
  uint32_t done = 0;
  if (written != nullptr) *written = 0;
  WriteJournal* journal = WriteJournal::active();
  const size_t kept_before = journal != nullptr ? journal->kept_count() : 0;
  if (journal != nullptr) {
    if (uint32_t rc = journal->keep_write(h, offset, count, replaced); rc != 0) return rc;
  }
  uint32_t rc = file_services().write_from(h, offset, bytes, count, transfer == Transfer::owned, &done);
  if (done == 0 && journal != nullptr) journal->forget_kept_after(kept_before);
  if (written != nullptr) *written = done;
  return rc == 0 && done != count ? uint32_t{kDiskFull} : rc;
}

uint32_t write_at(FileHandle h, int64_t offset, const void* bytes, uint32_t count, uint32_t* written) {
  return write_replacing(h, offset, bytes, nullptr, count, Transfer::checked, written);
}

uint32_t resize_file(FileHandle h, uint64_t size) {
  if (WriteJournal* journal = WriteJournal::active()) {
    if (uint32_t rc = journal->keep_resize(h, size); rc != 0) return rc;
  }
  return DosSetFileSize(h, size);
}

}  // namespace quillbox
