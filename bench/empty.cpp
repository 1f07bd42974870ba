// A statically linked program that only returns: the least any process
// costs, below /bin/true, which loads the shared C library.
int main() { return 0; }
