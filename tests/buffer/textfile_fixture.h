// A scratch directory with a text file read into TextList and written back.
#pragma once

#include <string>

#include "buffer/lines_fixture.h"
#include "buffer/temp_dir.h"
#include "buffer/textfile.h"

class TextFileTest : public TempDir {
 protected:
  // Loads the bytes as a file into an empty TextList with these margins.
  std::error_code load(const std::string& bytes, int left = 1, int right = 10) {
    setLines({}, left, right);
    std::error_code error;
    TextFileHandle file = openTextRead(write("in.txt", bytes), error);
    EXPECT_NE(file, nullptr);
    std::error_code result = readLines(file.get());
    EXPECT_EQ(closeText(std::move(file)), result);
    return result;
  }

  std::string save(const std::string& name) {
    std::error_code error;
    SaveFileHandle file = saveBegin(path(name), error);
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(writeLines(file.get(), TextList, error));
    EXPECT_TRUE(saveCommit(std::move(file), error));
    return read(name);
  }
};
