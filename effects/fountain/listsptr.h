// A singly linked list of plain records of one type, newest first, walked
// by a cursor. The fountain keeps its particles in one: adding at the head
// and deleting behind a walking cursor are both constant time. Freed nodes
// are kept for the next records, so a list that has reached its size
// allocates nothing more.
#pragma once

#include <cstdint>
#include <type_traits>

namespace engine {

template <class R>
class TListSPTR {
  static_assert(std::is_trivially_copyable_v<R>, "records are copied as plain data");

 public:
  TListSPTR() = default;
  ~TListSPTR() {
    Clear();
    while (spare_) {
      Node* next = spare_->next;
      delete spare_;
      spare_ = next;
    }
  }
  TListSPTR(const TListSPTR&) = delete;
  TListSPTR& operator=(const TListSPTR&) = delete;

  int32_t Count() const { return count_; }

  // A node holding a copy of the record becomes the head and the cursor.
  bool Add(const R& record) {
    Node* node = spare_;
    if (node)
      spare_ = node->next;
    else
      node = new Node;
    node->record = record;
    node->next = head_;
    head_ = cursor_ = node;
    previous_ = nullptr;
    ++count_;
    return true;
  }
  // False when empty; else the head's record, and the cursor on the head.
  bool First(R& out) {
    previous_ = nullptr;
    cursor_ = head_;
    if (!cursor_) return false;
    out = cursor_->record;
    return true;
  }
  // False without a successor of the cursor; else the cursor moves on and
  // its record is copied out.
  bool Next(R& out) {
    if (!cursor_ || !cursor_->next) return false;
    previous_ = cursor_;
    cursor_ = cursor_->next;
    out = cursor_->record;
    return true;
  }
  // The record copied back into the cursor's node; False without cursor.
  bool StoreCurrent(const R& record) {
    if (!cursor_) return false;
    cursor_->record = record;
    return true;
  }
  // Unlinks the cursor's node; the cursor moves to its successor.
  void DeleteCurrent() {
    if (!cursor_) return;
    Node* next = cursor_->next;
    (previous_ ? previous_->next : head_) = next;
    Release(cursor_);
    cursor_ = next;
  }
  // Deletes every record the predicate holds for, from the head on, and
  // answers how many. The cursor is undefined afterwards (walks start with
  // First).
  template <class Predicate>
  int32_t DeleteWhere(Predicate predicate) {
    int32_t deleted = 0;
    Node** link = &head_;
    while (Node* node = *link) {
      if (predicate(node->record)) {
        *link = node->next;
        Release(node);
        ++deleted;
      } else {
        link = &node->next;
      }
    }
    cursor_ = previous_ = nullptr;
    return deleted;
  }
  void Clear() {
    while (head_) {
      Node* next = head_->next;
      Release(head_);
      head_ = next;
    }
    cursor_ = previous_ = nullptr;
    count_ = 0;
  }

 private:
  struct Node {
    R record;
    Node* next;
  };
  void Release(Node* node) {
    node->next = spare_;
    spare_ = node;
    --count_;
  }

  Node* head_ = nullptr;
  Node* cursor_ = nullptr;
  Node* previous_ = nullptr;  // the cursor's predecessor, nullptr at the head
  Node* spare_ = nullptr;     // freed nodes for the next records
  int32_t count_ = 0;
};

}  // namespace engine
