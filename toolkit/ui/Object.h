#pragma once

#include <concepts>
#include <memory>

namespace tk {

// Delegates and targets are held weakly. A C++ object cannot tell from a raw
// pointer whether it still lives, so the toolkit keeps, beside the pointer, a
// weak handle on a token that the object owns: when the object dies its token
// dies, and the toolkit then treats the delegate or target as gone (never
// calling it). Views and view controllers derive from Object; any other class
// can too, or can hand over a std::shared_ptr that owns it.
//
// Unlike weak_from_this(), the handle exists from the start of construction,
// so a constructor may make itself a target or delegate.
class Object {
public:
    Object() : token_(std::make_shared<char>(0)) {}
    // A copy is a new object with its own lifetime.
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    std::weak_ptr<void> lifetime() const { return token_; }

private:
    std::shared_ptr<void> token_;
};

// A non-owning reference that reads as null once its object has died.
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(std::nullptr_t) {}
    WeakRef(T* ptr, std::weak_ptr<void> lifetime) : ptr_(ptr), lifetime_(std::move(lifetime)) {}
    template <class U>
        requires std::convertible_to<U*, T*> && std::derived_from<U, Object>
    WeakRef(U* ptr) : ptr_(ptr), lifetime_(ptr ? ptr->lifetime() : std::weak_ptr<void>{}) {}
    template <class U>
        requires std::convertible_to<U*, T*>
    WeakRef(const std::shared_ptr<U>& ptr) : ptr_(ptr.get()), lifetime_(ptr) {}

    T* get() const { return ptr_ && !lifetime_.expired() ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool expired() const { return get() == nullptr; }
    // True when it refers to `other` (both alive).
    bool is(const T* other) const { return other && get() == other; }
    const std::weak_ptr<void>& lifetime() const { return lifetime_; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<void> lifetime_;
};

} // namespace tk
