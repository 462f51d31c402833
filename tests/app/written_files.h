// What the tests of failed writes look at: a file's bytes, and a lowered file-size limit.
#pragma once

#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velmora::testing {

// The bytes of the file at `path`, or "<missing>".
inline QByteArray Slurp(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// Files may grow to `bytes` while it lives (ulimit -f); the hard limit stays.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return set_; }

  private:
    rlimit saved_{};
    bool set_ = false;
};

}  // namespace velmora::testing
