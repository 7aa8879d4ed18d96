// The shared application library of the sanitizer tree has no code of its own: its members bring it.
