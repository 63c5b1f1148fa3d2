// The parts of a Machine that are not plain values, with the copy rules of a machine's state:
// a machine given another's state (stepping back, a snapshot) keeps its own host, takes the
// other's memory whole, and empties its caches, which are derived from memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <type_traits>

#include "cpu/host.h"

namespace korvu {

// Where the machine reports to: never part of its state.
struct HostBinding {
    Host& host;
    explicit HostBinding(Host& h) : host(h) {}
    HostBinding(const HostBinding&) = default;
    HostBinding& operator=(const HostBinding&) { return *this; }
    bool operator==(const HostBinding&) const { return true; }
};

// Something outside the machine that it reports into (a debugger's record of calls): not part
// of the state, so neither copied nor compared with it.
template <class T>
class Attached {
public:
    Attached() = default;
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) { return *this; }
    Attached& operator=(T* p) {
        p_ = p;
        return *this;
    }
    bool operator==(const Attached&) const { return true; }
    operator T*() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

// An array of elements whose empty value is all zero bits, in pages of its own straight from
// the system: they come zeroed and are paid for (a page fault each) only once touched, so a
// machine costs nothing for the addresses a short run never reaches. Or none.
template <class T>
class OwnedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit operator bool() const { return p_ != nullptr; }
    T& operator[](std::size_t i) { return p_[i]; }
    const T& operator[](std::size_t i) const { return p_[i]; }
    T* get() const { return p_.get(); }
    std::size_t size() const { return n_; }

protected:
    void allocate(std::size_t n) {
        void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        p_ = std::unique_ptr<T[], Unmap>(static_cast<T*>(p), Unmap{n * sizeof(T)});
        n_ = n;
    }
    void reset() {
        p_.reset();
        n_ = 0;
    }
    struct Unmap {
        std::size_t bytes = 0;
        void operator()(T* p) const { ::munmap(p, bytes); }
    };
    std::unique_ptr<T[], Unmap> p_;
    std::size_t n_ = 0;
};

// A buffer that is part of the state (simulated memory): copied and compared whole; may be
// absent (memory not allocated).
template <class T>
class StateBuffer : public OwnedArray<T> {
    using OwnedArray<T>::p_;
    using OwnedArray<T>::n_;

public:
    using OwnedArray<T>::allocate;
    using OwnedArray<T>::reset;
    StateBuffer() = default;
    StateBuffer(const StateBuffer& o) { *this = o; }
    StateBuffer& operator=(const StateBuffer& o) {
        if (this == &o) return *this;
        if (!o.p_) {
            reset();
            return *this;
        }
        if (!p_ || n_ != o.n_) allocate(o.n_);
        std::copy_n(o.p_.get(), n_, p_.get());
        return *this;
    }
    bool operator==(const StateBuffer& o) const {
        if (!p_ || !o.p_) return !p_ && !o.p_;
        return n_ == o.n_ && std::equal(p_.get(), p_.get() + n_, o.p_.get());
    }
};

// A cache derived from the state (decoded instructions): never copied nor compared; taking
// another machine's state empties it. A machine that only holds a state has none.
template <class T>
class CacheBuffer : public OwnedArray<T> {
    using OwnedArray<T>::p_;
    using OwnedArray<T>::n_;

public:
    CacheBuffer() = default;
    explicit CacheBuffer(std::size_t n) { this->allocate(n); }
    CacheBuffer(const CacheBuffer&) = delete;
    CacheBuffer& operator=(const CacheBuffer&) {
        clear();
        return *this;
    }
    // Every element empty again: the system takes the pages back and hands out zeroed ones
    // where they are touched again.
    void clear() {
        if (p_) ::madvise(p_.get(), n_ * sizeof(T), MADV_DONTNEED);
    }
    bool operator==(const CacheBuffer&) const { return true; }
};

}  // namespace korvu
