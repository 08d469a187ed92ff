// A scratch directory with a text file read into TextList and written back.
#pragma once

#include <string>

#include "buffer/lines_fixture.h"
#include "buffer/temp_dir.h"
#include "buffer/textfile.h"

class TextFileTest : public TempDir {
 protected:
  // Loads the bytes as a file into an empty TextList with these margins.
  int load(const std::string& bytes, int left = 1, int right = 10) {
    setLines({}, left, right);
    int error = 0;
    TextFile* file = openTextRead(write("in.txt", bytes), error);
    EXPECT_NE(file, nullptr);
    int result = readLines(file);
    EXPECT_EQ(closeText(file), result);
    return result;
  }

  std::string save(const std::string& name) {
    int error = 0;
    SaveFile* file = saveBegin(path(name), error);
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(writeLines(file, TextList, error));
    EXPECT_TRUE(saveCommit(file, error));
    return read(name);
  }
};
