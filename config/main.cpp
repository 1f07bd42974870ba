// Entry point of kxconfig (the dialogue arrives with the menu file work).
int main() { return 0; }
