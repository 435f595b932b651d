-- The demo's front end: one screen that names the demo mission and enters it.
print("shell: demo front end")
