// The program's Button2 command run three times with every array allocation and release
// logged, then the log printed: "new SIZE ID" and "delete ID", one a line, where ID numbers the
// blocks in the order they were taken, after a first line "pointer SIZE" (a row pointer's size on
// this target). The tests dismiss the messages from outside.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

#include "Unit1.h"
#include "platform/Exception.h"
#include "platform/TApplication.h"

namespace {

struct Entry {
  bool is_new;
  std::size_t size;
  int id;
};
Entry entries[4096];
int entry_count = 0;
bool recording = false;
void* blocks[4096];  // the address of each block taken while recording, by ID
int block_count = 0;

void Record(bool is_new, std::size_t size, void* block) {
  if (!recording || entry_count == 4096) return;
  int id = -1;
  if (is_new && block_count < 4096) {
    id = block_count;
    blocks[block_count++] = block;
  } else {
    for (int i = block_count - 1; i >= 0; --i)
      if (blocks[i] == block) {
        id = i;
        blocks[i] = nullptr;
        break;
      }
  }
  entries[entry_count++] = {is_new, size, id};
}

}  // namespace

void* operator new[](std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  Record(true, size, block);
  return block;
}
void operator delete[](void* block) noexcept {
  if (block != nullptr) Record(false, 0, block);
  std::free(block);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete[](void* block, std::size_t) noexcept { operator delete[](block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete[](block); }

int main() {
  std::printf("pointer %zu\n", sizeof(float*));
  try {
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    for (int click = 0; click < 3; ++click) {
      recording = true;
      Form1->Button2Click(Form1->Button2);
      recording = false;
      std::printf("click %d\n", click + 1);
      for (int i = 0; i < entry_count; ++i)
        if (entries[i].is_new) {
          std::printf("new %zu %d\n", entries[i].size, entries[i].id);
        } else {
          std::printf("delete %d\n", entries[i].id);
        }
      entry_count = 0;
      std::fflush(stdout);
    }
  } catch (Exception& exception) {
    Application->ShowException(&exception);
    return 1;
  }
  return 0;
}
