// vorrel: the door. Placeholder until the session is composed.
int main() { return 0; }
