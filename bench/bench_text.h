// The texts the engine benchmarks run on: a seeded generator of English-like
// paragraphs, and loading a file into TextList at given margins.
#pragma once

#include <cstddef>
#include <string>

// Writes about bytes of CR LF text to name: paragraphs of 20 to 400 words of
// 1 to 12 letters, about 8% of the lines empty. The same text every run.
bool writeBenchText(const std::string& name, std::size_t bytes);

// Reads name into a fresh TextList at margins left..right, with the first
// line current. False when the file cannot be opened, read or closed.
bool loadBenchText(const std::string& name, int left, int right);

// Gives the text's line records and nodes back.
void dropBenchText();
