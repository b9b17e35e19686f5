// C++ wrapper of the `vellum` class: a Vellum owns one object of the class,
// made when the Vellum is made and released (its table closed if still open)
// when it goes out of scope. The nine methods go through the C binding and so
// through the object runtime; getfld with a size or into a std::string goes
// through the engine's sized getfld (quillbox/engine.h) on the same object.
//
// Threads: a Vellum is one object, used by one thread at a time; the
// process-wide settings and the runtime's set-up are described at the top of
// quillbox/vellum.h.
//
//   quillbox::Vellum table;
//   if (table && table.open("PEOPLE.DBF") == 0) {
//     while (table.read() == 0) {
//       std::string name = table.getfld("NAME");
//     }
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "quillbox/engine.h"
#include "quillbox/vellum.h"

namespace quillbox {

class Vellum {
 public:
  // Makes the object; see operator bool for whether that worked.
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

  // False when the object could not be made (the class could not be created,
  // or memory ran out) or was moved away. Calls on such a Vellum return
  // VELLUM_NOT_CALLED (those of the C binding after reporting to the runtime's
  // SOMError), and data() throws.
  explicit operator bool() const { return object_ != nullptr; }
  // The object, for the calls of the C binding (quillbox/vellum.h).
  vellum* object() const { return object_; }

  // The object's instance data, for the operations of quillbox/engine.h.
  // Throws std::logic_error when there is no object.
  vellumData& data() { return existing_data(); }
  const vellumData& data() const { return existing_data(); }

  int16_t open(const char* file_name) { return ::vellum_open(object_, file_name); }
  int16_t read() { return ::vellum_read(object_); }
  int16_t write() { return ::vellum_write(object_); }
  int16_t go_to(int32_t record_number) { return ::vellum_go_to(object_, record_number); }
  int16_t update() { return ::vellum_update(object_); }
  int16_t close() { return ::vellum_close(object_); }

  // The field's value as text in `value`, never more than `value_size` bytes
  // with its NUL: a text that does not fit is cut, and the result is 1 with
  // kValueTooLongText (the size needed) in whaterror().
  int16_t getfld(const char* field_name, char* value, size_t value_size) {
    return vellum_getfld_sized(data_or_null(), field_name, value, value_size);
  }
  // The same into an array, whose size bounds the text.
  template <size_t N>
  int16_t getfld(const char* field_name, char (&value)[N]) {
    return getfld(field_name, value, N);
  }
  // The field's value as text, however long. 0; otherwise the code, with
  // `value` empty and whaterror() saying why.
  int16_t getfld(const char* field_name, std::string& value) {
    char first_try[256];
    int16_t rc = getfld(field_name, first_try, sizeof first_try);
    size_t needed = 0;
    if (rc == 1 && std::sscanf(whaterror(), kValueTooLongText, &needed) == 1 &&
        needed > sizeof first_try) {
      value.resize(needed);
      rc = getfld(field_name, value.data(), needed);
      value.resize(rc == 0 ? std::strlen(value.c_str()) : 0);
      return rc;
    }
    value = rc == 0 ? first_try : "";
    return rc;
  }
  // The field's value as text; empty when the call fails (whaterror() says why).
  std::string getfld(const char* field_name) {
    std::string value;
    getfld(field_name, value);
    return value;
  }

  int16_t setfld(const char* field_name, const char* value) {
    return ::vellum_setfld(object_, field_name, value);
  }
  int16_t setfld(const char* field_name, const std::string& value) {
    return setfld(field_name, value.c_str());
  }

  // The error text of the last call; valid until the next call on the object.
  const char* whaterror() const { return ::vellum_whaterror(object_); }

 private:
  vellumData* data_or_null() const {
    if (object_ == nullptr) return nullptr;
    return static_cast<vellumData*>(somDataResolve(object_, vellumCClassData.instanceDataToken));
  }
  vellumData& existing_data() const {
    vellumData* data = data_or_null();
    if (data == nullptr) throw std::logic_error("quillbox::Vellum has no vellum object");
    return *data;
  }

  vellum* object_;
};

}  // namespace quillbox
