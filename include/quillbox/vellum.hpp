// C++ wrapper of the `vellum` class: a Vellum owns one object of the class,
// made when the Vellum is made and released (its table closed if still open)
// when it goes out of scope. Every call goes through the C binding and so
// through the object runtime.
//
//   quillbox::Vellum table;
//   if (table && table.open("PEOPLE.DBF") == 0) {
//     char name[21];
//     while (table.read() == 0 && table.getfld("NAME", name) == 0) ...
//   }
#pragma once

#include <cstdint>
#include <utility>

#include "quillbox/vellum.h"

namespace quillbox {

struct vellumData;  // the instance data, for the operations of quillbox/engine.h

class Vellum {
 public:
  Vellum() : object_(vellumNew()) {}
  ~Vellum() { vellumFree(object_); }
  Vellum(Vellum&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Vellum& operator=(Vellum&& other) noexcept {
    if (this != &other) {
      vellumFree(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Vellum(const Vellum&) = delete;
  Vellum& operator=(const Vellum&) = delete;

  // False when the object could not be made (or was moved away).
  explicit operator bool() const { return object_ != nullptr; }
  vellum* object() const { return object_; }
  // The object's instance data, as the runtime resolves it.
  vellumData& data() const {
    return *static_cast<vellumData*>(somDataResolve(object_, vellumCClassData.instanceDataToken));
  }

  int16_t open(const char* file_name) { return ::vellum_open(object_, file_name); }
  int16_t read() { return ::vellum_read(object_); }
  int16_t write() { return ::vellum_write(object_); }
  int16_t go_to(int32_t record_number) { return ::vellum_go_to(object_, record_number); }
  int16_t update() { return ::vellum_update(object_); }
  int16_t close() { return ::vellum_close(object_); }
  int16_t getfld(const char* field_name, char* value) {
    return ::vellum_getfld(object_, field_name, value);
  }
  int16_t setfld(const char* field_name, const char* value) {
    return ::vellum_setfld(object_, field_name, value);
  }
  const char* whaterror() { return ::vellum_whaterror(object_); }

 private:
  vellum* object_;
};

}  // namespace quillbox
