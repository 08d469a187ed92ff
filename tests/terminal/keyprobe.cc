// Placeholder probe, replaced by the full key probe below once the terminal
// back end is in.
int main() {
  return 0;
}
