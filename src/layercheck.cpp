// An empty program: linking one library into it whole proves that library needs nothing from
// the layers above it.
int main() { return 0; }
