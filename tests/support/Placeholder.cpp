// Test support sources live beside this file.
